#pragma once
// Every setting of the server with its default; loaded from a JSON file, then overridden by flags.
// To add a setting: a field here with its default, and a row in core/settings_table.cpp.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "backend/core/calendar.h"
#include "backend/core/result.h"

namespace pebble {

struct BoardSettings {
    std::string name;
    ResetPeriod reset = ResetPeriod::Never;
    int64_t fee_cents = 0;   // tournament entry fee in PMO hundredths; 0 = no tournament
    int64_t prize_sats = 0;  // paid to the top enrolled player when a period ends
};

// One piece of the lucky wheel: what it pays (only "Money" pays, in sats), and its threshold for the
// weighted draw (0–100: the first piece whose chance reaches a draw r in [0, 100) wins).
struct WheelPiece {
    std::string category;  // "None", "Gold", "Life", "Energy", "Gem1"–"Gem4", "Money"
    int64_t amount = 0;
    int64_t chance = 0;
};

struct EconomySettings {
    int64_t level_complete_pmo_cents = 100;  // "LevelComplete" pays exactly 1 PMO
    int64_t level_complete_per_day = 100;
    int64_t spinner_max_sats = 50;  // the largest Money piece the wheel may have
    int64_t spinner_spins_per_day = 10;
    // The wheel the server draws from and the game shows, eight pieces in order.
    std::vector<WheelPiece> wheel = {{"Money", 10, 12}, {"Gold", 250, 24}, {"Money", 25, 36},
                                     {"Life", 1, 48},   {"Money", 5, 60},  {"Gem1", 3, 72},
                                     {"Money", 50, 84}, {"Energy", 2, 96}};
    bool wheel_weighted = false;  // draw by the pieces' chances instead of uniformly
    int64_t follow_sats = 10;
    std::vector<std::string> follow_links = {"https://x.com/pebblelegion",
                                             "https://www.instagram.com/pebblelegion",
                                             "https://www.youtube.com/@pebblelegion"};
    // Sats "addPoint" may credit per player and UTC day. 0 by default: the client names the amount and
    // nothing the server can check bounds it; a title that converts coins to sats turns it on knowingly.
    int64_t add_point_max_per_day = 0;
    int64_t withdraw_daily_cap_sats = 200;        // per player and per payout account, every way out together
    int64_t payout_budget_sats_per_day = 100000;  // sats paid out by the whole title per UTC day; 0 = none
    int64_t referral_sats = 50;
    std::string referral_badge = "referralBadge";
};

struct ProviderSettings {
    // "sandbox" (this server's own stand-in) or "http"; empty follows the sandbox setting, so a
    // production configuration never pays into the sandbox by default.
    std::string mode;
    std::string base_url;  // for "http"
    std::string client_id = "pebble-sandbox-client";
    std::string client_secret;  // or PEBBLE_ZBD_CLIENT_SECRET / PEBBLE_WALLET_API_KEY
    int timeout_ms = 5000;
    int attempts = 3;  // calls of one payout with the same idempotency key
    // Where the sandbox's approve page may send the player back (the addresses its client registered).
    std::vector<std::string> redirect_uris;
};

// Runs: a level the game plays with the server's seed, believed only once the server's replay of
// its log has won it (services/run_verifier.h).
struct RunSettings {
    // The replay process and its arguments (it reads a log on stdin and writes the outcome as JSON);
    // empty: this program's own `verify-run`.
    std::vector<std::string> verifier;
    int workers = 4;             // replays at once in one process
    int queue = 64;              // sent logs waiting for a replay; beyond, 503 with Retry-After
    int cpu_ms = 2000;           // CPU a replay may take; beyond, the run is refused
    int64_t ttl_seconds = 3600;  // a run not sent within this after it was opened is expired
    // A level credit or high score that finds a run opened and not sent yet waits this long for its
    // log, which the won page sends just before, maybe on another connection.
    int64_t send_grace_ms = 3000;
    // "on", "off", or empty to follow the sandbox (off while it is on, so pilots and tests may play
    // faster than real time): a run sent sooner after it was opened than its game time, less the
    // margin, is refused.
    std::string too_fast;
    int64_t too_fast_margin_ms = 5000;
    bool TooFastOn(bool sandbox) const { return too_fast.empty() ? !sandbox : too_fast == "on"; }
};

// The HTTP layer's bounds on what clients may hold: connections, and time to send a request.
struct HttpSettings {
    int max_connections = 10000;
    int connections_per_address = 64;  // IPv6 clients are counted by their /64
    int head_timeout_ms = 10000;       // a request head, from its first byte (or from the connection's start)
    int idle_timeout_ms = 300000;      // a kept-alive connection between an answer and the next request
    int body_timeout_ms = 20000;       // reading the body, and again writing the answer
    int queue_timeout_ms = 5000;       // a request no worker has taken by then gets 503
    int stop_timeout_ms = 10000;       // on SIGTERM, for the requests in flight
};

// How long the background job keeps rows nobody reads after a while (functions/retention.h).
struct RetentionSettings {
    int board_periods = 3;     // finished periods of a resetting board whose statistics are kept
    int usage_days = 3;        // days the daily counters are kept (allowances, payout totals, sign-ups)
    int events_days = 90;      // days call events are kept; 0 keeps them for ever
    int rows_per_run = 20000;  // rows one run removes at most from each table
};

struct Settings {
    std::string host = "127.0.0.1";
    int port = 8787;
    std::string title_id = "pebble-dev";
    std::string db = "sqlite:pebble-backend.db";
    bool durability_full = false;
    // HTTP event loops: they read and write sockets and never wait on anything else. As many as the
    // workers: up to that many clients each have a loop of their own, and a request read on a loop
    // with no other connection wakes no thread to watch the loop meanwhile.
    int threads = 64;
    int workers = 64;  // threads that handle requests: the store, the payout services
    int db_pool = 0;   // store connections; 0: one per worker and one for the background jobs
    // The store connections this process can use at once.
    int StorePool() const { return db_pool > 0 ? db_pool : workers + 1; }
    int64_t session_ttl_seconds = 24 * 3600;
    size_t max_body_bytes = 64 * 1024;
    double rate_per_second = 100;  // per session (or per address before sign-in)
    double rate_burst = 200;
    int64_t accounts_per_address_per_hour = 20;  // new accounts per source address; 0 = no limit
    int tournament_check_seconds = 30;
    bool sandbox = true;
    std::vector<BoardSettings> boards;
    EconomySettings economy;
    ProviderSettings zbd;
    ProviderSettings wallet;
    HttpSettings http;
    RunSettings runs;
    RetentionSettings retention;

    Settings();
    const BoardSettings* FindBoard(const std::string& name) const;
};

// Reads a settings file over the defaults. With a file, the sandbox is off unless it says otherwise.
// Every setting is a row of the table in core/settings_table.cpp.
Result<Settings> LoadSettingsFile(const std::string& path);
// The settings table of docs/backend.md, written from the same rows.
std::string SettingsMarkdown();
// Fills secrets from the environment where the file left them empty.
void ApplyEnvironment(Settings& settings);

}  // namespace pebble
