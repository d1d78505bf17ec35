// Function calls per second (one read-only, the others balance-changing) against a pebble-backend
// process on loopback, with 16 concurrent clients, on SQLite and PostgreSQL; reports p50 and p99
// latency.
// Bounded: each run stops after kCalls calls or kSeconds seconds, whichever comes first.
// PostgreSQL: PEBBLE_BENCH_PG_URL, or a throw-away cluster started with scripts/pg-test-cluster.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "backend/core/child_process.h"
#include "bench/load/cluster.h"
#include "bench/percentile.h"

namespace {

using nlohmann::json;
// Also the number of seeded players: thread t signs its calls with tickets()[t], so SeedPlayers
// and Load must use the same count.
constexpr int kClients = 16;
// Shared by the 16 clients of a run, not a quota for each.
constexpr int kCalls = 40000;
constexpr double kSeconds = 8.0;
// Sent as code_verifier to redeem a code that was approved with kChallenge. Under PKCE the
// challenge is derived from the verifier, so the two can only be changed together.
const char* kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
const char* kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

// Where the output of the helper programs goes: nowhere.
const pebble::ChildStreams kQuiet = pebble::ChildStreams::LogFile("/dev/null");

// The run's scratch directory, removed when the process ends (after the cluster has stopped).
struct ScratchDir {
    // Initialized before the constructor body runs, which creates this directory.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("pebble-bench-" + std::to_string(getpid()));
    ScratchDir() { std::filesystem::create_directories(path); }
    ~ScratchDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor at
        // exit.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The directory is created on the first call. Exit handlers and static destructors run in reverse
// order of registration, so whatever registers an exit handler after calling this can still use
// the directory in that handler.
std::filesystem::path WorkDir() {
    static ScratchDir dir;
    return dir.path;
}

// Gives the URL from the environment, or starts a cluster on the first call and returns the same
// URL afterwards. An empty result means the cluster could not be started, and Load then skips the
// benchmark.
std::string PgUrl() {
    if (const char* url = std::getenv("PEBBLE_BENCH_PG_URL"))
        return url;
    static std::string started;
    if (started.empty()) {
        const std::string dir = (WorkDir() / "pg").string();
        // Must be set before the script runs, because the child process inherits it.
        setenv("PEBBLE_PG_FSYNC", "on", 1);  // measure real commits, unlike the test cluster
        if (pebble::ChildProcess::Run(
                {std::string(PEBBLE_SOURCE_DIR) + "/scripts/pg-test-cluster", "start", dir}, kQuiet) != 0)
            return {};
        std::ifstream in(dir + "/url");
        std::getline(in, started);
        // Registered after WorkDir() has built its static, so the cluster is stopped before its
        // data directory is removed.
        std::atexit([] {
            pebble::ChildProcess::Run({std::string(PEBBLE_SOURCE_DIR) + "/scripts/pg-test-cluster", "stop",
                                       (WorkDir() / "pg").string()},
                                      kQuiet);
        });
    }
    return started;
}

// One server process with its own fresh database, and 16 signed-in players.
class ServerProcess {
  public:
    explicit ServerProcess(const std::string& db) : db_(db) {
        port_ = pebble::load::FreePort();
        const auto dir = WorkDir();
        const std::string config = (dir / "bench.json").string();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the server or the admin command reads it. The daily caps lie far above what a run
        // can reach: 40000 calls of amount 5 come to 200000.
        std::ofstream(config) << json{
            {"host", "127.0.0.1"},
            {"port", port_},
            {"db", db},
            {"sandbox", true},
            {"threads", 32},
            {"db_pool", 16},
            {"rate_per_second", 0},
            {"economy",
             {{"add_point_max_per_day", 1000000000000},
              {"spinner_spins_per_day", 1000000000000},
              {"withdraw_daily_cap_sats", 1000000000000},
              {"payout_budget_sats_per_day",
               0}}}}.dump();
        auto server =
            pebble::ChildProcess::Start({PEBBLE_BACKEND_BIN, "serve", "--config", config},
                                        pebble::ChildStreams::LogFile((dir / "server.log").string()));
        // Only the child inside is moved, so `server` itself still tells below whether the start
        // succeeded.
        if (server)
            server_ = std::move(*server);
        // Seeding talks to the server over HTTP and uses the replies, so it waits until the server
        // answers as healthy.
        ok_ = server && pebble::load::WaitHealthy(port_, 10);
        if (ok_)
            SeedPlayers(config);
    }
    // Waits for the exit, so the old process is gone before the next benchmark rewrites
    // bench.json. When the start failed there is nothing running to signal.
    ~ServerProcess() {
        if (server_.running()) {
            server_.Signal(SIGTERM);
            server_.Wait();
        }
    }
    bool ok() const { return ok_; }
    int port() const { return port_; }
    const std::vector<std::string>& tickets() const { return tickets_; }

  private:
    // Per player the order matters: sign-in yields the ticket and the id, the approval yields a
    // code, the ticket and the code link the account, and the id receives the credit.
    void SeedPlayers(const std::string& config) {
        httplib::Client c("127.0.0.1", port_);
        // PostgreSQL benchmarks share one database, so the process id and port keep this server's
        // device ids apart from those of other runs.
        const std::string tag = std::to_string(getpid()) + "-" + std::to_string(port_);
        for (int i = 0; i < kClients; ++i) {
            auto r = c.Post("/v1/auth/device",
                            json{{"title_id", "pebble-dev"},
                                 {"device_id", "bench-" + tag + "-" + std::to_string(i)},
                                 {"create_account", true}}
                                .dump(),
                            "application/json");
            json j = json::parse(r->body);
            const std::string ticket = j["session_ticket"], id = j["player_id"];
            tickets_.push_back(ticket);
            // Link a sandbox payout account and give the player plenty of sats to withdraw.
            auto approved = c.Post("/sandbox/zbd/v0/oauth2/approve",
                                   httplib::Params{{"client_id", "pebble-sandbox-client"},
                                                   {"redirect_uri", "pebble://zbd-callback"},
                                                   {"code_challenge", kChallenge},
                                                   {"state", "s"},
                                                   {"gamertag", "bench" + std::to_string(i)}});
            // The client does not follow redirects by default, so the code can be read from the
            // Location header.
            const std::string loc = approved->get_header_value("Location");
            const size_t at = loc.find("code=") + 5;
            const std::string code = loc.substr(at, loc.find('&', at) - at);
            c.Post("/v1/functions/getUserData", {{"Authorization", "Bearer " + ticket}},
                   json{{"args",
                         {{"client_id", "pebble-sandbox-client"},
                          {"code_verifier", kVerifier},
                          {"grant_type", "authorization_code"},
                          {"redirect_uri", "pebble://zbd-callback"},
                          {"code", code}}}}
                       .dump(),
                   "application/json");
            // Passes the server's own config file, so the credit goes to the same database the
            // server uses.
            pebble::ChildProcess::Run({PEBBLE_BACKEND_BIN, "admin", "credit", id, "--currency", "PT",
                                       "--amount", "100000000", "--reason", "bench seed", "--config", config},
                                      kQuiet);
        }
    }
    std::string db_;
    int port_ = 0;
    pebble::ChildProcess server_;
    bool ok_ = false;
    std::vector<std::string> tickets_;
};

// Starts and seeds a server outside the timed loop, then lets one thread per player send the same
// body until the shared call count or the deadline ends the run.
void Load(benchmark::State& state, const std::string& db, const std::string& function, const json& args) {
    // Only PgUrl() can give an empty string; SqliteUrl() always starts with "sqlite:".
    if (db.empty()) {
        state.SkipWithError("no PostgreSQL available");
        return;
    }
    ServerProcess server(db);
    if (!server.ok()) {
        state.SkipWithError("server did not start");
        return;
    }
    const std::string body = json{{"args", args}}.dump();
    for (auto _ : state) {
        std::atomic<int> issued{0}, errors{0};
        // Sized up front so that each thread appends only to its own inner vector, which needs no
        // lock.
        std::vector<std::vector<double>> latencies(kClients);
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + std::chrono::duration<double>(kSeconds);
        std::vector<std::thread> threads;
        for (int t = 0; t < kClients; ++t) {
            threads.emplace_back([&, t] {
                httplib::Client c("127.0.0.1", server.port());
                c.set_keep_alive(true);
                c.set_tcp_nodelay(true);
                httplib::Headers h{{"Authorization", "Bearer " + server.tickets()[t]}};
                const std::string path = "/v1/functions/" + function;
                // fetch_add returns the old value, so the threads that draw 0 to 39999 may call
                // and the next draw ends a thread. The deadline is checked only before a call; one
                // under way is allowed to finish.
                while (issued.fetch_add(1) < kCalls && std::chrono::steady_clock::now() < deadline) {
                    const auto t0 = std::chrono::steady_clock::now();
                    auto r = c.Post(path.c_str(), h, body, "application/json");
                    const auto t1 = std::chrono::steady_clock::now();
                    // A 200 reply can still report a failed function, so the body is checked too.
                    // This happens after t1 and does not count towards the latency. Failed calls
                    // are also recorded as latencies, so "calls" includes them.
                    if (!r || r->status != 200 || r->body.find("\"success\":true") == std::string::npos)
                        ++errors;
                    latencies[t].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                }
            });
        }
        for (auto& th : threads)
            th.join();
        // Taken after the joins, so it covers calls that ended past the deadline: one begun at
        // 7.99 s that takes 50 ms makes it about 8.04 s.
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::vector<double> all;
        for (auto& l : latencies)
            all.insert(all.end(), l.begin(), l.end());
        // UseManualTime() makes the benchmark report this value, which leaves out merging the
        // latencies.
        state.SetIterationTime(elapsed);
        state.counters["calls"] = static_cast<double>(all.size());
        state.counters["calls_per_s"] = static_cast<double>(all.size()) / elapsed;
        state.counters["p50_ms"] = pebble::bench::Percentile(all, 0.50);
        state.counters["p99_ms"] = pebble::bench::Percentile(all, 0.99);
        state.counters["errors"] = errors.load();
    }
}

// The free port number serves only to give each database file a name of its own.
std::string SqliteUrl() {
    return "sqlite:" + (WorkDir() / ("bench-" + std::to_string(pebble::load::FreePort()) + ".db")).string();
}

// An explicit object, since a default json is null and would be sent as "args": null.
const json kNoArgs = json::object();
const json kAddPoint = {{"amount", 1}};
const json kSpin = {{"amount", 5}, {"type", "Spinner"}, {"symbol", "BTC"}};
const json kWithdraw = {{"amount", 1}};

}  // namespace

// A read-only call: what the HTTP layer and a session check cost, with the least store work.
BENCHMARK_CAPTURE(Load, sqlite_getPoints, SqliteUrl(), "getPoints", kNoArgs)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// BENCHMARK_CAPTURE evaluates its arguments when the benchmark runs, not when it is registered, so
// SqliteUrl() names a new file for each run.
BENCHMARK_CAPTURE(Load, sqlite_addPoint, SqliteUrl(), "addPoint", kAddPoint)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load, sqlite_UpdateBalance, SqliteUrl(), "UpdateBalance", kSpin)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Relies on the payout account and the credit that SeedPlayers set up.
BENCHMARK_CAPTURE(Load, sqlite_withdraw, SqliteUrl(), "withdraw", kWithdraw)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// PgUrl() is likewise evaluated only when this runs, so filtering out the PostgreSQL benchmarks
// starts no cluster.
BENCHMARK_CAPTURE(Load, postgres_addPoint, PgUrl(), "addPoint", kAddPoint)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load, postgres_UpdateBalance, PgUrl(), "UpdateBalance", kSpin)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load, postgres_withdraw, PgUrl(), "withdraw", kWithdraw)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
