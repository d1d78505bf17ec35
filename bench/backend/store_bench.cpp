// The server's request path in-process (no sockets), to see the store under full load: 64 client
// threads each call "addPoint" (allowance, balance change and ledger row) through Api::Handle with
// their own session, on SQLite and on PostgreSQL. Reports calls per second, the write latency
// (p50, p99.9, max) and, on SQLite, the WAL file's peak size during the run and its size after a
// second without writes. Also the plain balance transaction (BEGIN; UPDATE; INSERT; COMMIT) in a
// raw loop on one SQLite connection, the rate to compare the server's calls with.
// Bounded: each run stops after kCalls calls or 10 s (PEBBLE_BENCH_SECONDS), whichever comes first.
// PostgreSQL: PEBBLE_BENCH_PG_URL (skipped without it).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "backend/api/api.h"
#include "backend/core/crypto.h"
#include "backend/core/log.h"
#include "backend/model/ledger.h"
#include "bench/percentile.h"

namespace {

using nlohmann::json;
using namespace pebble;
constexpr int kClients = 64;
// Shared by all clients of a run, not a number for each.
constexpr int kCalls = 2000000;

// PEBBLE_BENCH_SECONDS (1 to 120) lengthens a run, e.g. to see the WAL over a longer load.
double RunSeconds() {
    const char* v = std::getenv("PEBBLE_BENCH_SECONDS");
    // atof gives 0 for text that is no number, which the clamp turns into 1 s; 500 becomes 120 s.
    const double s = v ? std::atof(v) : 10.0;
    return std::clamp(s, 1.0, 120.0);
}

std::filesystem::path ScratchDir() {
    // Fixed at the first call, so every benchmark and the cleanup in main use the same directory;
    // the process id keeps simultaneous runs apart.
    static const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pebble-store-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// A missing file counts as 0 bytes, which suits a WAL that is not there yet.
int64_t FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// Creates a fresh schema and returns the URL that selects it, or an empty string if the variable
// is unset, the database does not open or the schema cannot be created.
std::string PgUrl() {
    const char* url = std::getenv("PEBBLE_BENCH_PG_URL");
    if (!url)
        return {};
    // A schema of its own, so runs do not see each other's players.
    const std::string schema = "bench_" + RandomHex(6);
    auto db = OpenDatabase(url, false, 1);
    if (!db)
        return {};
    Status st = (*db)->Transact(TxKind::Write, [&](Tx& tx) -> Status {
        tx.Exec("CREATE SCHEMA " + schema);
        return Ok();
    });
    // %3D is an encoded "=", so the option reads -csearch_path=bench_ and the random part. The
    // given URL must have no query part of its own, since one is appended with "?".
    return st ? std::string(url) + "?options=-csearch_path%3D" + schema : std::string();
}

// Signs the clients in, runs the timed load, then lets the store idle before reading the WAL size.
// The file path is made for PostgreSQL too, where the sampler just finds no file.
void CallLoad(benchmark::State& state, bool postgres) {
    Log::SetQuiet(true);
    const std::string path = (ScratchDir() / ("calls-" + RandomHex(4) + ".db")).string();
    const std::string url = postgres ? PgUrl() : "sqlite:" + path;
    if (url.empty()) {
        state.SkipWithError("PEBBLE_BENCH_PG_URL is not set");
        return;
    }
    Settings settings;
    settings.db = url;
    settings.db_pool = 16;
    settings.rate_per_second = 0;
    settings.accounts_per_address_per_hour = 0;
    // At one point a call, the 2,000,000 calls of a run stay far below this bound.
    settings.economy.add_point_max_per_day = 1'000'000'000'000;
    SystemClock clock;
    auto services = Services::Create(settings, clock);
    if (!services) {
        state.SkipWithError(services.error().message.c_str());
        return;
    }
    Api api(**services);
    std::vector<std::string> tickets;
    for (int i = 0; i < kClients; ++i) {
        HttpRequest req{"POST",
                        "/v1/auth/device",
                        {},
                        {},
                        json{{"title_id", "pebble-dev"},
                             {"device_id", "bench-" + std::to_string(i)},
                             {"create_account", true}}
                            .dump(),
                        "127.0.0.1"};
        // Signing in happens before the timed part. A reply without a ticket throws here, so the
        // load does not start with a client that has no session.
        tickets.push_back(json::parse(api.Handle(req).body)["session_ticket"].get<std::string>());
    }
    const std::string body = json{{"args", {{"amount", 1}}}}.dump();
    for (auto _ : state) {
        std::atomic<int> issued{0}, errors{0};
        std::atomic<bool> running{true};
        std::atomic<int64_t> wal_peak{0};
        // Polls every 5 ms, so a shorter peak can be missed. It is the only thread that writes
        // `wal_peak`, which is why a separate load and store are enough.
        std::thread sampler([&] {
            while (running) {
                wal_peak = std::max(wal_peak.load(), FileSize(path + "-wal"));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        // One list per client, sized up front, so the threads append without a lock.
        std::vector<std::vector<double>> latencies(kClients);
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + std::chrono::duration<double>(RunSeconds());
        std::vector<std::thread> threads;
        for (int t = 0; t < kClients; ++t) {
            threads.emplace_back([&, t] {
                HttpRequest req{"POST", "/v1/functions/addPoint",
                                {},     {{"authorization", "Bearer " + tickets[t]}},
                                body,   "127.0.0.1"};
                // Room for an even share, 2000000 / 64 + 1 = 31251 entries, so that the list
                // seldom has to grow during the run.
                latencies[t].reserve(kCalls / kClients + 1);
                // The counter is raised before the test, so the threads together never start more
                // than kCalls calls. It can end above the number of calls made, which is why the
                // rate is taken from the recorded latencies.
                while (issued.fetch_add(1) < kCalls && std::chrono::steady_clock::now() < deadline) {
                    const auto t0 = std::chrono::steady_clock::now();
                    HttpResponse r = api.Handle(req);
                    const auto t1 = std::chrono::steady_clock::now();
                    // The body is checked as well as the status. A failed call still counts in the
                    // latencies and the rate, so read those together with `errors`.
                    if (r.status != 200 || r.body.find("\"success\":true") == std::string::npos)
                        ++errors;
                    latencies[t].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                }
            });
        }
        for (auto& th : threads)
            th.join();
        // Taken before the idle pause, so the pause does not lower the rate.
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // idle: the WAL should be reset
        // The sampler runs through the pause too, so the peak covers any growth after the last
        // call.
        running = false;
        sampler.join();
        std::vector<double> all;
        for (auto& l : latencies)
            all.insert(all.end(), l.begin(), l.end());
        // The maximum below is read from the end of the list, which needs this order.
        std::sort(all.begin(), all.end());
        state.SetIterationTime(elapsed);
        state.counters["calls_per_s"] = static_cast<double>(all.size()) / elapsed;
        state.counters["p50_ms"] = pebble::bench::Percentile(all, 0.50);
        state.counters["p999_ms"] = pebble::bench::Percentile(all, 0.999);
        state.counters["max_ms"] = all.empty() ? 0.0 : all.back();
        state.counters["errors"] = errors.load();
        if (!postgres) {
            state.counters["wal_peak_MB"] = static_cast<double>(wal_peak.load()) / 1e6;
            state.counters["wal_idle_MB"] = static_cast<double>(FileSize(path + "-wal")) / 1e6;
            state.counters["writes_per_commit"] = (*services)->db->WritesPerCommit();
        }
    }
}

// The plain transaction on one connection, as fast as SQLite commits it in WAL mode, synchronous NORMAL.
void SqlitePlainTransaction(benchmark::State& state) {
    const std::string path = (ScratchDir() / ("plain-" + RandomHex(4) + ".db")).string();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(
        db,
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
        "CREATE TABLE balances (player_id TEXT, currency TEXT, amount BIGINT, PRIMARY KEY (player_id, "
        "currency)); CREATE TABLE ledger (id INTEGER PRIMARY KEY, player_id TEXT, currency TEXT, delta "
        "BIGINT, balance BIGINT, reason TEXT, created_at BIGINT, request_id TEXT);"
        "CREATE INDEX ledger_player ON ledger (player_id, id);",
        nullptr, nullptr, nullptr);
    // Seeds players p0 to p63 in one transaction, ahead of the timed loop.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kClients; ++i) {
        const std::string sql = "INSERT INTO balances VALUES ('p" + std::to_string(i) + "', 'PT', 0)";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt *begin, *update, *insert, *commit;
    // Prepared once, so the loop measures running the statements and not parsing them.
    sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr);
    sqlite3_prepare_v2(
        db,
        "UPDATE balances SET amount = amount + 1 WHERE player_id = ? AND currency = 'PT' RETURNING "
        "amount",
        -1, &update, nullptr);
    sqlite3_prepare_v2(
        db,
        "INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at, request_id) "
        "VALUES (?, 'PT', 1, ?, 'plain', 0, 'r')",
        -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    for (auto _ : state) {
        int64_t n = 0;
        const auto start = std::chrono::steady_clock::now();
        // Half the length of a CallLoad run: 5 s by default.
        const auto deadline = start + std::chrono::duration<double>(RunSeconds() / 2);
        while (n < kCalls && std::chrono::steady_clock::now() < deadline) {
            // Goes round the seeded players: call 65 updates p1.
            const std::string player = "p" + std::to_string(n % kClients);
            sqlite3_step(begin);
            sqlite3_reset(begin);
            sqlite3_bind_text(update, 1, player.c_str(), -1, SQLITE_TRANSIENT);
            // One step is enough: with RETURNING, SQLite makes the whole change before it hands
            // out the first row.
            sqlite3_step(update);
            // Has to be read before the reset, which discards the current row.
            const int64_t balance = sqlite3_column_int64(update, 0);
            // The update stopped at its row and still counts as running; COMMIT fails while a
            // write statement is unfinished, so it is reset first.
            sqlite3_reset(update);
            sqlite3_bind_text(insert, 1, player.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, balance);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            sqlite3_step(commit);
            sqlite3_reset(commit);
            ++n;
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        state.counters["tx_per_s"] = static_cast<double>(n) / elapsed;
    }
    // sqlite3_close refuses a connection with statements left, so they go first.
    for (sqlite3_stmt* s : {begin, update, insert, commit})
        sqlite3_finalize(s);
    sqlite3_close(db);
}

}  // namespace

// One iteration is already a complete, time-limited run, so the library must not repeat it. Manual
// time reports the `elapsed` set in the loop and leaves out the idle pause.
BENCHMARK_CAPTURE(CallLoad, sqlite_addPoint, false)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CallLoad, postgres_addPoint, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SqlitePlainTransaction)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // Runs after the benchmarks have closed their databases. The error_code overload keeps a
    // failed removal from throwing.
    std::filesystem::remove_all(ScratchDir(), ec);
    return 0;
}
