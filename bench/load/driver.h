#pragma once
// Simulated players: sign-in, level runs and their rewards, wheel spins and prizes, points, referrals,
// tournament fees, scores and withdrawals, sent by client threads to whichever server process is alive. Every
// call carries an idempotency key and is sent again with the same key after a lost connection, as a game
// client on a flaky network would; the tally records what the server answered, for the audit.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "bench/load/cluster.h"

namespace pebble::load {

struct DriverOptions {
    int players = 200;
    int clients = 16;
    double seconds = 10;
    int64_t max_calls = 5'000'000;  // the run stops at whichever bound comes first
    uint64_t seed = 1;
    // The first N players link the same payout account, as one person with many devices would.
    int shared_payout_players = 20;
    std::string title_id = "pebble-dev";
    // A stored won run log of level 1: players open runs and send it as their own. Empty: no runs.
    std::string run_log;
};

// When one call (with every resend) was sent and answered, and whether it was answered with 200.
struct CallSpan {
    std::chrono::steady_clock::time_point start, end;
    bool ok = false;
};

// What the answers said, per player and currency: "PT" sats and "PMO" hundredths.
struct Tally {
    std::map<std::string, std::map<std::string, int64_t>> expected;
    // Changes whose call never got an answer: each may or may not have happened.
    std::map<std::string, std::map<std::string, int64_t>> unknown_up, unknown_down;
    // The success flag the client saw for each (player, idempotency key) it got an answer for.
    std::map<std::pair<std::string, std::string>, bool> answered;
    std::map<std::string, int64_t> calls_by_action;
    // The runs the server answered as won, by player: each must be stored as a won run.
    std::set<std::pair<std::string, std::string>> won_runs;
    int64_t calls = 0, succeeded = 0, refused = 0, unanswered = 0, resent = 0, http_errors = 0;
    std::vector<double> latencies_ms;
    std::vector<CallSpan> spans;  // in the order each client sent them
    double elapsed_s = 0;
    std::string shared_gamertag;
};

struct Player {
    std::string device_id, id, ticket, gamertag;
};

class Driver {
  public:
    Driver(Cluster& cluster, DriverOptions options);
    // Signs every player in and links its payout account; false with a reason in error().
    bool Setup();
    // Runs the mixed load until a bound is reached and returns the tally.
    Tally Run();
    const std::string& error() const { return error_; }
    const std::vector<Player>& players() const { return players_; }

  private:
    Cluster& cluster_;
    DriverOptions options_;
    std::vector<Player> players_;
    std::string error_;
};

}  // namespace pebble::load
