// Balance calls beside their store's ceiling, measured in one run at 16 and at 64 clients:
// "addPoint" through pebble-backend over HTTP, and a peer that does the same store work without the
// server, so the ratio says what the server's own work costs.
// - SQLite: the server's statements for the call (session read; savepoint, allowance, balance,
//   ledger row, release) on sqlite3 straight, the writes committed as the server's writer commits
//   them (sqlite_peer.h).
// - PostgreSQL: pgbench, prepared, with the server's statements and round trips (pgbench/addpoint.sql),
//   one row per client, with as many connections as the server had open during its run (at most one
//   per client); beside it, for reference, pgbench with one connection per client.
// PEBBLE_BENCH_BACKEND_BIN runs another build's pebble-backend beside the same peers (an A/B of two
// builds in the same minutes). Bounded: kSeconds per measurement.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "bench/backend/sqlite_peer.h"
#include "bench/load/cluster.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
constexpr double kSeconds = 6.0;

std::filesystem::path WorkDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("pebble-ceiling-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(
                std::filesystem::temp_directory_path() / ("pebble-ceiling-" + std::to_string(getpid())), ec);
        });
        return d;
    }();
    return dir;
}

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

std::string ShellOutput(const std::string& command) {
    const std::string out = (WorkDir() / "shell.out").string();
    Shell(command + " >" + out + " 2>&1");
    std::ifstream in(out);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

double LoadAverage() {
    double one = 0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

// A throw-away cluster with fsync on, so both sides pay for real commits; or PEBBLE_BENCH_PG_URL.
std::string PgUrl() {
    if (const char* url = std::getenv("PEBBLE_BENCH_PG_URL"))
        return url;
    static std::string url = [] {
        const std::string dir = (WorkDir() / "pg").string();
        if (Shell("PEBBLE_PG_FSYNC=on " + std::string(PEBBLE_SOURCE_DIR) + "/scripts/pg-test-cluster start " +
                  dir + " >/dev/null") != 0)
            return std::string();
        std::atexit([] {
            Shell(std::string(PEBBLE_SOURCE_DIR) + "/scripts/pg-test-cluster stop " +
                  (WorkDir() / "pg").string() + " >/dev/null 2>&1");
        });
        std::string u;
        std::getline(std::ifstream(dir + "/url"), u);
        return u;
    }();
    return url;
}

// Connections to the database other than the asking one: the server's, while it runs.
int PgConnections(const std::string& url) {
    const std::string out = ShellOutput(
        "psql -X -At '" + url +
        "' -c \"SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' AND datname = "
        "current_database() AND pid <> pg_backend_pid()\"");
    return std::atoi(out.c_str());
}

struct ServerRun {
    double calls_per_s = 0;
    int pg_connections = 0;  // PostgreSQL: the server's store connections halfway through the run
};

// "addPoint" calls per second from `clients` signed-in players against one server process.
ServerRun ServerCallsPerSecond(const std::string& db, int clients) {
    pebble::load::ClusterOptions co;
    const char* other_bin = std::getenv("PEBBLE_BENCH_BACKEND_BIN");
    co.backend_bin = other_bin ? other_bin : PEBBLE_BACKEND_BIN;
    co.db_url = db;
    co.work_dir = WorkDir() / ("server-" + std::to_string(pebble::load::FreePort()));
    co.settings = {{"economy", {{"add_point_max_per_day", 1000000000000}}}};
    pebble::load::Cluster cluster(co);
    if (!cluster.Start())
        return {};
    std::vector<std::string> tickets;
    httplib::Client c("127.0.0.1", cluster.port(0));
    for (int i = 0; i < clients; ++i) {
        auto r =
            c.Post("/v1/auth/device",
                   json{{"title_id", "pebble-dev"},
                        {"device_id", "ceiling-" + std::to_string(cluster.port(0)) + "-" + std::to_string(i)},
                        {"create_account", true}}
                       .dump(),
                   "application/json");
        if (!r || r->status != 200)
            return {};
        tickets.push_back(json::parse(r->body).value("session_ticket", ""));
    }
    std::atomic<int64_t> done{0};
    const auto deadline = Clock::now() + std::chrono::duration<double>(kSeconds);
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", cluster.port(0));
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            const httplib::Headers h{{"Authorization", "Bearer " + tickets[static_cast<size_t>(t)]}};
            const std::string body = json{{"args", {{"amount", 1}}}}.dump();
            while (Clock::now() < deadline) {
                auto r = client.Post("/v1/functions/addPoint", h, body, "application/json");
                if (r && r->status == 200)
                    ++done;
            }
        });
    }
    ServerRun run;
    if (db.rfind("postgresql://", 0) == 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds / 2));
        run.pg_connections = PgConnections(db);
    }
    for (auto& th : threads)
        th.join();
    run.calls_per_s =
        static_cast<double>(done.load()) / std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

// pgbench running the server's statements for "addPoint", prepared, each connection on a player
// of its own, in a schema of its own (bench/backend/pgbench/setup.sql).
double PgbenchAddPoint(const std::string& url, int connections) {
    const std::string dir = std::string(PEBBLE_SOURCE_DIR) + "/bench/backend/pgbench";
    if (Shell("psql -q -X '" + url + "' -f " + dir + "/setup.sql >/dev/null") != 0)
        return 0;
    const std::string text = ShellOutput(
        "PGOPTIONS='-c search_path=pebble_pgbench' pgbench -n -M prepared -c " + std::to_string(connections) +
        " -j " + std::to_string(std::min(connections, 16)) + " -T " +
        std::to_string(static_cast<int>(kSeconds)) + " -f " + dir + "/addpoint.sql '" + url + "'");
    Shell("psql -q -X '" + url +
          "' -c 'SET client_min_messages = warning; DROP SCHEMA pebble_pgbench CASCADE' >/dev/null 2>&1");
    std::smatch m;
    if (std::regex_search(text, m, std::regex(R"(tps = ([0-9.]+))")))
        return std::stod(m[1]);
    return 0;
}

void BM_SqliteAddPointBesidePeer(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double load = LoadAverage();
        const std::string tag = std::to_string(clients) + "-" + std::to_string(pebble::load::FreePort());
        const ServerRun server =
            ServerCallsPerSecond("sqlite:" + (WorkDir() / ("server-" + tag + ".db")).string(), clients);
        const double peer = pebble::bench::SqliteAddPointPeer((WorkDir() / ("peer-" + tag + ".db")).string(),
                                                              clients, kSeconds);
        if (server.calls_per_s <= 0 || peer <= 0)
            state.SkipWithError("a measurement failed");
        state.counters["server_calls_per_s"] = server.calls_per_s;
        state.counters["peer_calls_per_s"] = peer;
        state.counters["ratio"] = peer > 0 ? server.calls_per_s / peer : 0;
        state.counters["load_avg"] = load;
        state.SetLabel(
            "peer: the server's 6 statements a call on sqlite3 (session read; savepoint, "
            "allowance, balance, ledger row, release), up to 64 calls a commit as the server's writer");
        state.SetIterationTime(2 * kSeconds);
    }
}

void BM_PostgresAddPointBesidePgbench(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    const std::string url = PgUrl();
    if (url.empty()) {
        state.SkipWithError("no PostgreSQL available");
        return;
    }
    for (auto _ : state) {
        const double load = LoadAverage();
        const ServerRun server = ServerCallsPerSecond(url, clients);
        // No more than one per client: a server with more connections still has at most one
        // transaction per client under way.
        const int connections = std::clamp(server.pg_connections, 1, clients);
        const double fair = PgbenchAddPoint(url, connections);
        // With as many connections as clients the reference run is the fair peer again.
        const double per_client = connections == clients ? fair : PgbenchAddPoint(url, clients);
        if (server.calls_per_s <= 0 || fair <= 0 || per_client <= 0)
            state.SkipWithError("a measurement failed");
        state.counters["server_calls_per_s"] = server.calls_per_s;
        state.counters["server_store_conns"] = server.pg_connections;
        state.counters["peer_calls_per_s"] = fair;
        state.counters["ratio"] = fair > 0 ? server.calls_per_s / fair : 0;
        state.counters["conn_per_client_calls_per_s"] = per_client;
        state.counters["ratio_conn_per_client"] = per_client > 0 ? server.calls_per_s / per_client : 0;
        state.counters["load_avg"] = load;
        state.SetLabel(
            "peer: pgbench -M prepared, the server's 2 round trips (BEGIN + session read + "
            "player/balance locks, allowance, balance, ledger statement; COMMIT), a row per connection, as "
            "many "
            "connections as the server had open (at most one per client); ratio_conn_per_client: pgbench "
            "with one "
            "connection per client");
        state.SetIterationTime(3 * kSeconds);
    }
}

BENCHMARK(BM_SqliteAddPointBesidePeer)
    ->Arg(16)
    ->Arg(64)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_PostgresAddPointBesidePgbench)
    ->Arg(16)
    ->Arg(64)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
