/*
 * Plays many game clients against a Cluster and keeps account of what the servers answered. Setup
 * signs the players in and links their payout accounts, and must have succeeded before Run, which
 * draws its players from that list. Run starts one thread per client, each with its own random
 * generator, Sender and Tally, so the threads share little more than the step counter and the
 * players while calls are going out. Every thread adds its tally to the total when it ends. The
 * audit later compares that total with the store, so each balance change expected here has to
 * match what a success does on the server.
 */
#include "bench/load/driver.h"

#include "bench/load/stored_run.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <thread>

namespace pebble::load {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// RFC 7636 appendix B: the sandbox checks the verifier against the challenge.
const char* kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
// The S256 challenge that belongs to kVerifier. It goes out with the approval and the verifier
// follows with getUserData, so the two constants can only change as a pair.
const char* kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
const char* kRedirect = "pebble://zbd-callback";  // the redirect the sandbox has registered
const char* kClientId = "pebble-sandbox-client";

struct Reply {
    int status = 0;  // 0: no answer from any process
    std::string body;
};

// Sends one request, and again with the same idempotency key to the next live process while the
// connection fails or the server answers 503 (its store is not reachable), for up to a few
// seconds: long enough to ride out a killed process or a database failing over. A call still
// without an answer then counts as unanswered: it may or may not have happened.
class Sender {
  public:
    // The seed decides which process a request tries first. Neither the generator nor the client
    // list is locked, so a Sender belongs to one thread.
    explicit Sender(Cluster& cluster, uint64_t seed) : cluster_(cluster), rng_(seed) {}

    // Tries the processes in turn until one gives a final answer. The caller puts the idempotency
    // key in the headers, and they go out unchanged on each attempt. The count in resent goes up
    // with each failed attempt; pass null when it is not wanted.
    Reply Send(const std::string& method, const std::string& path, const httplib::Headers& headers,
               const std::string& body, int* resent) {
        // Checked only before an attempt, so a request already under way can run past it, up to
        // the client's own timeouts.
        const auto give_up = Clock::now() + std::chrono::seconds(8);
        int start = static_cast<int>(rng_() % static_cast<uint64_t>(cluster_.size()));
        for (int attempt = 0; Clock::now() < give_up; ++attempt) {
            // Round robin from the random start: with three processes and start 2 the order is 2,
            // 0, 1, 2.
            const int i = (start + attempt) % cluster_.size();
            // A process marked as down costs a short sleep and no connection attempt, and does not
            // count as a resend. The sleep keeps the loop from spinning while no process is up.
            if (!cluster_.alive(i)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            httplib::Client& c = Client(i);
            httplib::Result r =
                method == "GET" ? c.Get(path, headers) : c.Post(path, headers, body, "application/json");
            // Any status other than 503 is final, error codes included, since the server has then
            // decided about the call.
            if (r && r->status != 503)
                return {r->status, r->body};
            if (resent)
                ++*resent;
            // The reset destroys the client that c refers to, so c must not be used after it.
            // After a 503 the connection itself still works and is kept.
            if (!r)
                clients_[static_cast<size_t>(i)].reset();  // a fresh connection for the next try
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A default Reply has status 0, which Run counts as unanswered.
        return {};
    }

  private:
    // Creates the connection to process i on first use and keeps it for later requests. The
    // reference is valid until Send resets that slot.
    httplib::Client& Client(int i) {
        if (clients_.size() < static_cast<size_t>(cluster_.size()))
            clients_.resize(static_cast<size_t>(cluster_.size()));
        auto& c = clients_[static_cast<size_t>(i)];
        if (!c) {
            c = std::make_unique<httplib::Client>("127.0.0.1", cluster_.port(i));
            c->set_keep_alive(true);
            // Sends small requests without waiting to fill a packet, a delay that would otherwise
            // show up in the measured latencies.
            c->set_tcp_nodelay(true);
            c->set_connection_timeout(1, 0);
            // Longer than the 8 seconds of resending, so one slow answer is waited for and not cut
            // off and sent again.
            c->set_read_timeout(10, 0);
        }
        return *c;
    }
    Cluster& cluster_;
    std::mt19937_64 rng_;
    std::vector<std::unique_ptr<httplib::Client>> clients_;
};

// Parses without exceptions: an empty or broken body gives nullopt, which the callers treat as a
// failed answer.
std::optional<json> ParseJson(const std::string& text) {
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

// One call of the mix: the function, its arguments, and the balance change a success makes.
struct Call {
    // The label under which calls_by_action counts the call. Several functions can share one, as
    // openRun and sendRun do.
    const char* action;
    std::string function;  // empty: the statistics route
    json args;
    // Signed, with a debit below zero. They stay 0 when the amount is known only from the answer,
    // and the caller then adds it to the expected balance itself.
    int64_t pt = 0, pmo = 0;
};

}  // namespace

Driver::Driver(Cluster& cluster, DriverOptions options) : cluster_(cluster), options_(std::move(options)) {}

// Works through the players one at a time and stops at the first failure, with the reason in
// error_. The players after that one are left without a ticket, so Run must not follow a false
// result.
bool Driver::Setup() {
    Sender sender(cluster_, options_.seed);
    // Seed and port together keep device ids and gamertags apart from those of a run with another
    // seed or port against the same database.
    const std::string run = std::to_string(options_.seed) + "-" + std::to_string(cluster_.port(0));
    players_.resize(static_cast<size_t>(options_.players));
    for (int i = 0; i < options_.players; ++i) {
        Player& p = players_[static_cast<size_t>(i)];
        p.device_id = "load-" + run + "-" + std::to_string(i);
        Reply r = sender.Send(
            "POST", "/v1/auth/device", {},
            json{{"title_id", options_.title_id}, {"device_id", p.device_id}, {"create_account", true}}
                .dump(),
            nullptr);
        auto j = ParseJson(r.body);
        if (r.status != 200 || !j) {
            error_ = "sign-in of player " + std::to_string(i) + " answered " + std::to_string(r.status) +
                     ": " + r.body.substr(0, 200);
            return false;
        }
        p.id = j->value("player_id", "");
        p.ticket = j->value("session_ticket", "");
        // The first shared_payout_players all get one gamertag, so their payouts meet on a single
        // account and put the cap per account to the test, not only the one per player.
        p.gamertag =
            i < options_.shared_payout_players ? "shared-" + run : "gamer-" + run + "-" + std::to_string(i);

        // Link the payout account the way the game does: approve on the sandbox, then "getUserData".
        const int port = cluster_.port(0);
        // The approval goes straight to process 0 without a Sender, so it is not repeated and that
        // process has to be up during Setup.
        httplib::Client c("127.0.0.1", port);
        auto approved =
            c.Post("/sandbox/zbd/v0/oauth2/approve", httplib::Params{{"client_id", kClientId},
                                                                     {"redirect_uri", kRedirect},
                                                                     {"code_challenge", kChallenge},
                                                                     {"state", "s"},
                                                                     {"gamertag", p.gamertag}});
        // The code comes back in the redirect's Location header, which is read here and not
        // followed. A failed request leaves the string empty and ends in the error below.
        const std::string loc = approved ? approved->get_header_value("Location") : "";
        const size_t at = loc.find("code=");
        if (at == std::string::npos) {
            error_ = "the sandbox did not approve the payout login";
            return false;
        }
        const std::string code = loc.substr(at + 5, loc.find('&', at) - at - 5);
        Reply link =
            sender.Send("POST", "/v1/functions/getUserData", {{"Authorization", "Bearer " + p.ticket}},
                        json{{"args",
                              {{"client_id", kClientId},
                               {"code_verifier", kVerifier},
                               {"grant_type", "authorization_code"},
                               {"redirect_uri", kRedirect},
                               {"code", code}}}}
                            .dump(),
                        nullptr);
        // A plain text search, so it depends on the server writing its JSON without spaces after
        // the colon.
        if (link.status != 200 || link.body.find("\"success\":true") == std::string::npos) {
            error_ = "linking the payout account failed: " + link.body.substr(0, 200);
            return false;
        }
    }
    return true;
}

// Runs the mix until the step limit or the time is reached and returns the merged tally. Players
// must exist by then, because pick divides by their number.
Tally Driver::Run() {
    Tally total;
    total.shared_gamertag =
        options_.shared_payout_players > 0 && !players_.empty() ? players_[0].gamertag : "";
    std::mutex mu;
    // Counts turns of the loop, not calls. A run or a wheel turn can send two calls, so
    // total.calls can end above max_calls.
    std::atomic<int64_t> issued{0};
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration<double>(options_.seconds);
    StoredRun stored;
    // Loaded before any thread starts, since the threads share it by reference. On failure the
    // tally returned has no calls in it.
    if (!options_.run_log.empty() && !stored.Load(options_.run_log, &error_))
        return total;
    std::vector<std::thread> threads;
    for (int t = 0; t < options_.clients; ++t) {
        threads.emplace_back([&, t] {
            Tally mine;
            // Gives each thread a seed of its own: with seed 1 the threads get 7919, 7920 and so
            // on, and seed 2 starts at 15838. The draws can be repeated from the seed, but how the
            // threads interleave cannot.
            std::mt19937_64 rng(options_.seed * 7919 + static_cast<uint64_t>(t));
            Sender sender(cluster_, rng());
            // Gives 0 to n - 1, and n must be above zero.
            auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
            int64_t serial = 0;
            // Sends one call with the tally's bookkeeping; the function's record when it succeeded.
            auto send = [&](const Player& p, const Call& call) -> std::optional<json> {
                // The third call of thread 2 gets "k2-3". The thread number keeps keys apart
                // between threads that pick the same player, and all resends of the call share the
                // key. Numbering starts over with each Run.
                const std::string key = "k" + std::to_string(t) + "-" + std::to_string(++serial);
                httplib::Headers headers{{"Authorization", "Bearer " + p.ticket}, {"Idempotency-Key", key}};
                const std::string path =
                    call.function.empty() ? "/v1/statistics" : "/v1/functions/" + call.function;
                const std::string body =
                    call.function.empty() ? call.args.dump() : json{{"args", call.args}}.dump();
                int resent = 0;
                // The clock covers the whole Send, with its resends and pauses, so a killed
                // process shows up in the latencies as a client would feel it.
                const auto t0 = Clock::now();
                Reply r = sender.Send("POST", path, headers, body, &resent);
                const auto t1 = Clock::now();
                mine.latencies_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                mine.spans.push_back({t0, t1, r.status == 200});
                ++mine.calls;
                ++mine.calls_by_action[call.action];
                mine.resent += resent;
                // The change may have been stored, so it is kept apart from expected. A lost
                // withdrawal of 30 adds -30 to unknown_down, which lowers the audit's lower bound
                // and leaves the upper one alone.
                if (r.status == 0) {
                    ++mine.unanswered;
                    (call.pt > 0 ? mine.unknown_up : mine.unknown_down)[p.id]["PT"] += call.pt;
                    (call.pmo > 0 ? mine.unknown_up : mine.unknown_down)[p.id]["PMO"] += call.pmo;
                    return std::nullopt;
                }
                // Counted apart from refusals: no balance change is expected and no idempotency
                // record is asked for.
                if (r.status != 200) {
                    ++mine.http_errors;
                    return std::nullopt;
                }
                // The statistics route returns no function_result, so status 200 is enough. The
                // call stays out of answered, and the audit therefore looks for no record of it.
                if (call.function.empty()) {
                    ++mine.succeeded;
                    return json::object();
                }
                auto j = ParseJson(r.body);
                const bool ok = j && j->contains("function_result") && (*j)["function_result"].is_object() &&
                                (*j)["function_result"].value("success", false);
                // Refusals are entered as well as successes, because the audit expects the stored
                // answer to say the same in both cases.
                mine.answered[{p.id, key}] = ok;
                if (!ok) {
                    ++mine.refused;
                    return std::nullopt;
                }
                ++mine.succeeded;
                mine.expected[p.id]["PT"] += call.pt;
                mine.expected[p.id]["PMO"] += call.pmo;
                return (*j)["function_result"];
            };
            // fetch_add hands out each turn once across the threads, so together they start at
            // most max_calls turns. The deadline is checked between turns and does not interrupt a
            // call.
            while (issued.fetch_add(1) < options_.max_calls && Clock::now() < deadline) {
                // Threads draw from the same players, so two of them can act on one balance at the
                // same time.
                const Player& p = players_[static_cast<size_t>(pick(static_cast<int>(players_.size())))];
                const int roll = pick(100);
                // Out of 100 turns about 20 are level credits, 10 runs, 8 wheel, 17 points, 3
                // referral, 5 tournament, 10 score, 15 withdrawals and 12 reads. Without a stored
                // run to send, the share of the runs goes to level credits.
                if (roll < 20 || (roll < 30 && !stored.loaded())) {
                    // The request names an amount of 1 while a success is expected to book 100
                    // PMO. The tournament fee below has the same ratio, 10 against 1000.
                    send(p, {"level",
                             "UpdateBalance",
                             {{"amount", 1}, {"type", "LevelComplete"}, {"symbol", "PMO"}},
                             0,
                             100});
                } else if (roll < 30) {
                    // A level played: the run opened, its log sent and replayed. A first win pays a
                    // waiting referral reward with its verdict.
                    auto opened = send(p, {"run", "openRun", {{"level", stored.level()}}, 0, 0});
                    if (!opened)
                        continue;
                    const std::string id = (*opened)["data"].value("run_id", "");
                    const auto seed = (*opened)["data"].value("seed", uint32_t{0});
                    // The log is made for this run's id and seed, so it can only be built after
                    // openRun has answered.
                    auto verdict =
                        send(p, {"run", "sendRun", {{"run_id", id}, {"log", stored.For(id, seed)}}, 0, 0});
                    if (verdict && (*verdict)["data"].is_object() && (*verdict)["data"].value("won", false)) {
                        // Noted only once the server has said the run was won, which is the
                        // promise the audit later looks up in the store.
                        mine.won_runs.insert({p.id, id});
                        mine.expected[p.id]["PT"] += (*verdict)["data"].value("referral_sats", int64_t{0});
                    }
                } else if (roll < 38) {
                    // A spin drawn by the server, then the claim of its prize when it pays sats.
                    auto spin = send(p, {"wheel", "spinWheel", json::object(), 0, 0});
                    if (!spin || (*spin)["data"].value("category", "") != "Money")
                        continue;
                    // The prize is the server's to choose, so the claim repeats the amount from
                    // the spin's answer and expects the same number of PT.
                    const int64_t n = (*spin)["data"].value("amount", int64_t{0});
                    send(p, {"wheel",
                             "UpdateBalance",
                             {{"amount", n}, {"type", "Spinner"}, {"symbol", "BTC"}},
                             n,
                             0});
                } else if (roll < 55) {
                    const int n = 1 + pick(60);
                    send(p, {"points", "addPoint", {{"amount", n}}, n, 0});
                } else if (roll < 58) {
                    // Drawn from all players, so it can also be the player itself. The server
                    // decides what to do with that.
                    const Player& other =
                        players_[static_cast<size_t>(pick(static_cast<int>(players_.size())))];
                    // Paid at once only to a player with a verified win; otherwise with that first win.
                    auto a = send(p, {"referral", "RedeemReferral", {{"referralCode", other.id}}, 0, 0});
                    // A reward put off until the first win must not be expected yet. It is added
                    // in the run branch when the verdict brings referral_sats.
                    if (a && a->value("data", "").find("once you win") == std::string::npos)
                        mine.expected[p.id]["PT"] += 50;
                } else if (roll < 63) {
                    send(p, {"tournament",
                             "subtractPlumoForTournament",
                             {{"amount", 10}, {"leaderBoard", "Daily"}, {"isTournamentFee", true}},
                             0,
                             -1000});
                } else if (roll < 73) {
                    send(p, {"score",
                             "",
                             {{"statistics", {{{"name", "PlayerScore"}, {"value", 1 + pick(30)}}}}},
                             0,
                             0});
                } else if (roll < 88) {
                    // From 1 to 100 a call, expected as a debit of the same size when it succeeds.
                    const int n = 1 + pick(100);
                    send(p, {"withdraw", "withdraw", {{"amount", n}}, -n, 0});
                } else {
                    send(p, {"read", "getPoints", json::object(), 0, 0});
                }
            }
            // Taken once per thread after its last call, so merging costs the measured calls no
            // waiting on the lock.
            std::lock_guard lock(mu);
            // Adds up by player and currency, because several threads may have served the same
            // player. Overwriting would lose the other threads' share.
            auto add = [](auto& into, const auto& from) {
                for (const auto& [player, by] : from)
                    for (const auto& [cur, v] : by)
                        into[player][cur] += v;
            };
            add(total.expected, mine.expected);
            add(total.unknown_up, mine.unknown_up);
            add(total.unknown_down, mine.unknown_down);
            // merge leaves out keys the target already has. None are lost here, since the thread
            // number is part of each idempotency key.
            total.answered.merge(mine.answered);
            total.won_runs.merge(mine.won_runs);
            for (const auto& [a, n] : mine.calls_by_action)
                total.calls_by_action[a] += n;
            total.calls += mine.calls;
            total.succeeded += mine.succeeded;
            total.refused += mine.refused;
            total.unanswered += mine.unanswered;
            total.resent += mine.resent;
            total.http_errors += mine.http_errors;
            total.latencies_ms.insert(total.latencies_ms.end(), mine.latencies_ms.begin(),
                                      mine.latencies_ms.end());
            total.spans.insert(total.spans.end(), mine.spans.begin(), mine.spans.end());
        });
    }
    // The total may be read only after the joins, and the threads hold references to locals of
    // this function.
    for (auto& th : threads)
        th.join();
    // Includes the calls that were still running at the deadline, so it can exceed
    // options_.seconds.
    total.elapsed_s = std::chrono::duration<double>(Clock::now() - start).count();
    // Sorted so that a percentile can be read by position. The order of the calls is gone from
    // this list, but spans still has their times.
    std::sort(total.latencies_ms.begin(), total.latencies_ms.end());
    return total;
}

}  // namespace pebble::load
