// Balance calls beside their ceiling, measured in one run: "addPoint" through pebble-backend over
// HTTP from 16 clients, and the plain balance transaction it boils down to (the balance update and
// its ledger row) run straight against the same store: a raw loop on SQLite, pgbench on PostgreSQL.
// The ratio says what the server's own work costs. Bounded: kSeconds per measurement.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "backend/store/database.h"
#include "bench/load/cluster.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
constexpr int kClients = 16;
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

// addPoint calls per second from kClients signed-in players against one server process.
double ServerCallsPerSecond(const std::string& db) {
    pebble::load::ClusterOptions co;
    co.backend_bin = PEBBLE_BACKEND_BIN;
    co.db_url = db;
    co.work_dir = WorkDir() / ("server-" + std::to_string(pebble::load::FreePort()));
    co.settings = {{"economy", {{"add_point_max_per_day", 1000000000000}}}};
    pebble::load::Cluster cluster(co);
    if (!cluster.Start())
        return 0;
    std::vector<std::string> tickets;
    httplib::Client c("127.0.0.1", cluster.port(0));
    for (int i = 0; i < kClients; ++i) {
        auto r =
            c.Post("/v1/auth/device",
                   json{{"title_id", "pebble-dev"},
                        {"device_id", "ceiling-" + std::to_string(cluster.port(0)) + "-" + std::to_string(i)},
                        {"create_account", true}}
                       .dump(),
                   "application/json");
        if (!r || r->status != 200)
            return 0;
        tickets.push_back(json::parse(r->body).value("session_ticket", ""));
    }
    std::atomic<int64_t> done{0};
    const auto deadline = Clock::now() + std::chrono::duration<double>(kSeconds);
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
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
    for (auto& th : threads)
        th.join();
    return static_cast<double>(done.load()) / std::chrono::duration<double>(Clock::now() - start).count();
}

// The same balance change and ledger row, one transaction each, in a raw loop on one connection
// (SQLite takes one writer at a time) with the server's journal settings.
double SqlitePlainPerSecond() {
    const std::string path = (WorkDir() / "plain.db").string();
    {
        auto db = pebble::OpenDatabase("sqlite:" + path, false, 1);
        if (!db || !pebble::Migrate(**db))
            return 0;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        return 0;
    sqlite3_exec(
        db,
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; INSERT INTO balances (player_id, currency, "
        "amount) VALUES ('p', 'PT', 0)",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "UPDATE balances SET amount = amount + 1 WHERE player_id = 'p' AND currency = 'PT' "
                       "AND amount + 1 >= 0 RETURNING amount",
                       -1, &update, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at, "
                       "request_id) VALUES ('p', 'PT', 1, ?, 'plain', 0, 'r')",
                       -1, &insert, nullptr);
    int64_t n = 0;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration<double>(kSeconds);
    while (Clock::now() < deadline) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_step(update);
        const sqlite3_int64 balance = sqlite3_column_int64(update, 0);
        sqlite3_reset(update);
        sqlite3_bind_int64(insert, 1, balance);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        ++n;
    }
    const double rate = static_cast<double>(n) / std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_finalize(update);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return rate;
}

// pgbench with kClients clients running the same two statements on rows of their own.
double PostgresPlainPerSecond(const std::string& url) {
    const std::string schema = "plain_" + std::to_string(getpid());
    const std::string script = (WorkDir() / "plain.sql").string();
    std::ofstream(script) << "\\set p random(1, " << kClients << ")\n"
                          << "BEGIN;\n"
                          << "UPDATE " << schema
                          << ".balances SET amount = amount + 1 WHERE player_id = 'p' || :p "
                          << "AND currency = 'PT' AND amount + 1 >= 0 RETURNING amount;\n"
                          << "INSERT INTO " << schema
                          << ".ledger (player_id, currency, delta, balance, reason, "
                          << "created_at, request_id) VALUES ('p' || :p, 'PT', 1, 0, 'plain', 0, 'r');\n"
                          << "END;\n";
    const std::string setup =
        "CREATE SCHEMA " + schema + "; CREATE TABLE " + schema +
        ".balances (player_id TEXT NOT NULL, currency TEXT NOT NULL, amount BIGINT NOT NULL, PRIMARY KEY "
        "(player_id, currency)); CREATE TABLE " +
        schema +
        ".ledger (id BIGSERIAL PRIMARY KEY, player_id TEXT NOT NULL, currency TEXT NOT NULL, delta BIGINT "
        "NOT "
        "NULL, balance BIGINT NOT NULL, reason TEXT NOT NULL, created_at BIGINT NOT NULL, request_id TEXT "
        "NOT "
        "NULL); CREATE INDEX ON " +
        schema + ".ledger (player_id, id); INSERT INTO " + schema +
        ".balances SELECT 'p' || g, 'PT', 0 FROM generate_series(1, " + std::to_string(kClients) + ") g;";
    if (Shell("psql -q -v ON_ERROR_STOP=1 '" + url + "' -c \"" + setup + "\" >/dev/null") != 0)
        return 0;
    const std::string out = (WorkDir() / "pgbench.out").string();
    Shell("pgbench -n -c " + std::to_string(kClients) + " -j 4 -T " +
          std::to_string(static_cast<int>(kSeconds)) + " -f " + script + " '" + url + "' >" + out + " 2>&1");
    Shell("psql -q '" + url + "' -c 'DROP SCHEMA " + schema + " CASCADE' >/dev/null 2>&1");
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    if (std::regex_search(text, m, std::regex(R"(tps = ([0-9.]+))")))
        return std::stod(m[1]);
    return 0;
}

void Report(benchmark::State& state, double calls, double plain) {
    state.counters["balance_calls_per_s"] = calls;
    state.counters["plain_tx_per_s"] = plain;
    state.counters["ratio"] = plain > 0 ? calls / plain : 0;
}

void BM_SqliteBalanceBesidePlain(benchmark::State& state) {
    for (auto _ : state) {
        const double calls = ServerCallsPerSecond("sqlite:" + (WorkDir() / "server.db").string());
        const double plain = SqlitePlainPerSecond();
        if (calls <= 0 || plain <= 0)
            state.SkipWithError("a measurement failed");
        Report(state, calls, plain);
        state.SetIterationTime(2 * kSeconds);
    }
}

void BM_PostgresBalanceBesidePgbench(benchmark::State& state) {
    const std::string url = PgUrl();
    if (url.empty()) {
        state.SkipWithError("no PostgreSQL available");
        return;
    }
    for (auto _ : state) {
        const double calls = ServerCallsPerSecond(url);
        const double plain = PostgresPlainPerSecond(url);
        if (calls <= 0 || plain <= 0)
            state.SkipWithError("a measurement failed");
        Report(state, calls, plain);
        state.SetIterationTime(2 * kSeconds);
    }
}

BENCHMARK(BM_SqliteBalanceBesidePlain)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PostgresBalanceBesidePgbench)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
