// pebble-load-test: drives simulated players against pebble-backend processes on loopback, kills
// a process with SIGKILL every few seconds if asked, then audits the store. Bounded in calls and
// time; only 127.0.0.1 is ever contacted.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "bench/load/audit.h"
#include "bench/load/cluster.h"
#include "bench/load/driver.h"
#include "bench/load/fault_runner.h"
#include "bench/percentile.h"

namespace {

using namespace pebble;
using pebble::bench::Percentile;

const char* kUsage =
    "usage: pebble-load-test --backend BIN [--store sqlite|postgresql] [--db URL] [--processes N]\n"
    "                        [--seconds S] [--kill-every K] [--players P] [--clients C] [--seed N]\n"
    "                        [--max-calls N] [--work-dir DIR] [--failover-every K --failover-command CMD]\n"
    "                        [--run-log FILE]\n"
    "Starts N pebble-backend processes on 127.0.0.1 sharing one database, drives P simulated players\n"
    "from C client threads for S seconds, kills a random process with SIGKILL every K seconds (0: never)\n"
    "and restarts it, then recomputes every balance from the ledger and checks the daily caps, the\n"
    "tournament prizes and the idempotency records. Prints the figures and 'audit: ok', or what is wrong\n"
    "(exit 1). PostgreSQL needs --db. With --failover-every K the command CMD (one that kills the\n"
    "database's primary) runs every K seconds instead, no server process is touched, and the run\n"
    "prints how long after each kill the first call sent after it was answered. With --run-log FILE (a\n"
    "stored won run of level 1) the players also play runs: open one, send FILE as its log, and claim\n"
    "the level credit of each verified win; the audit then checks that no run answered as won is\n"
    "missing and that no run, spin or referral reward paid twice.\n";

// strtod must consume the whole text: "12x" fails because the end pointer stops at x, "" because
// it never moves. The range test also turns away negatives, infinity and NaN, as a comparison with
// NaN is false. `out` is written even when the result is false.
bool Number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && out >= 0 && out < 1e12;
}

// Commits and WAL flushes of a PostgreSQL database so far, and when they were read.
struct WalCounts {
    int64_t commits = 0, flushes = 0;
    std::chrono::steady_clock::time_point at;
};

// Both counters only grow, so one reading means nothing alone: main takes one before and one after
// the load and reports the difference. A failed transaction gives nullopt.
std::optional<WalCounts> ReadWal(Database& db) {
    WalCounts w;
    Status st = db.Transact(TxKind::Statement, [&](Tx& tx) -> Status {
        // sum() over a bigint column yields numeric in PostgreSQL; the cast brings it back to an
        // integer that Int(0) can read.
        QueryResult r = tx.Exec(
            "SELECT (SELECT sum(xact_commit) FROM pg_stat_database)::bigint, wal_sync FROM pg_stat_wal");
        w.commits = r.rows.at(0).Int(0);
        w.flushes = r.rows.at(0).Int(1);
        return Ok();
    });
    w.at = std::chrono::steady_clock::now();
    if (!st)
        return std::nullopt;
    return w;
}

// For each kill: how long until the first call sent after it was answered with 200, and how many
// calls sent after it failed or waited before that.
void ReportRecovery(const std::vector<std::chrono::steady_clock::time_point>& kills,
                    const load::Tally& tally) {
    double worst = 0;
    int never = 0;
    for (size_t k = 0; k < kills.size(); ++k) {
        const auto at = kills[k];
        // Each call is charged to the latest kill before it was sent. With kills at 10 s and 20 s,
        // a call sent at 12 s belongs to the first and one sent at 20 s to the second; the last
        // kill's window has no end.
        const auto next = k + 1 < kills.size() ? kills[k + 1] : std::chrono::steady_clock::time_point::max();
        std::optional<std::chrono::steady_clock::time_point> first;
        int64_t failed = 0;
        // A killed postmaster's backends may still finish a statement or two before they notice:
        // the longest wait of a call sent after the kill shows the outage as a player meets it.
        double longest = 0;
        // The spans are grouped by client, not sorted by time, so each kill scans all of them and
        // can't stop early.
        for (const load::CallSpan& s : tally.spans) {
            if (s.start < at || s.start >= next)
                continue;
            // The earliest answer counts, not the earliest call: if one sent at 10.1 s is answered
            // at 14 s and one sent at 13.5 s at 13.8 s, `first` is 13.8 s.
            if (s.ok && (!first || s.end < *first))
                first = s.end;
            // Counts over the whole window up to the next kill, including failures after the first
            // answer.
            if (!s.ok)
                ++failed;
            longest = std::max(longest, std::chrono::duration<double>(s.end - s.start).count());
        }
        // A kill with no answered call, for instance one struck just as the load ends, is counted
        // in `never` and leaves its waits out of `worst`.
        if (!first) {
            std::printf("failover: kill %zu: no call sent after it was answered\n", k + 1);
            ++never;
            continue;
        }
        // Measured from when the fault command returned, since that is when FaultRunner notes the
        // time; the command's own running time is not in the figure.
        const double s = std::chrono::duration<double>(*first - at).count();
        worst = std::max(worst, longest);
        std::printf(
            "failover: kill %zu: first call answered %.2f s after it, longest wait of a call sent after it "
            "%.2f s (%lld calls sent after it failed)\n",
            k + 1, s, longest, static_cast<long long>(failed));
    }
    if (!kills.empty())
        std::printf(
            "failover: %zu kills of the primary, %d with no answer after them, longest wait of a call "
            "sent after a kill %.2f s, no server process restarted\n",
            kills.size(), never, worst);
}

}  // namespace

// Exit codes: 0 when the audit passes or help was asked for, 1 when the audit finds a problem or
// can't open the store, 2 when the options are wrong or the servers or players could not be set
// up.
int main(int argc, char** argv) {
    // Writing to a socket whose server was just killed raises SIGPIPE, which by default would end
    // the load test itself; ignored, the write fails with an error instead.
    signal(SIGPIPE, SIG_IGN);
    std::string backend, store = "sqlite", db, work, failover_command, run_log;
    double processes = 1, seconds = 10, kill_every = 0, failover_every = 0, players = 200, clients = 16,
           seed = 1, max_calls = 5e6;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves `i` past it, so the loop does not read the value as an
        // option.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::cerr << a << " needs a value\n" << kUsage;
                std::exit(2);
            }
            return argv[++i];
        };
        auto number = [&](double& out) {
            const char* v = value();
            if (!Number(v, out)) {
                std::cerr << a << ": not a number: " << v << "\n";
                std::exit(2);
            }
        };
        if (a == "--backend")
            backend = value();
        else if (a == "--store")
            store = value();
        else if (a == "--db")
            db = value();
        else if (a == "--work-dir")
            work = value();
        else if (a == "--processes")
            number(processes);
        else if (a == "--seconds")
            number(seconds);
        else if (a == "--kill-every")
            number(kill_every);
        else if (a == "--failover-every")
            number(failover_every);
        else if (a == "--failover-command")
            failover_command = value();
        else if (a == "--run-log")
            run_log = value();
        else if (a == "--players")
            number(players);
        else if (a == "--clients")
            number(clients);
        else if (a == "--seed")
            number(seed);
        else if (a == "--max-calls")
            number(max_calls);
        else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            std::cerr << "unknown option " << a << "\n" << kUsage;
            return 2;
        }
    }
    // The `!=` compares two booleans: --failover-every and --failover-command must come together
    // or not at all. Both kinds of fault at once are refused because the single FaultRunner below
    // has one period and one kind of fault.
    if (backend.empty() || (store != "sqlite" && store != "postgresql") || processes < 1 || players < 1 ||
        clients < 1 || seconds > 3600 || (failover_every > 0) != !failover_command.empty() ||
        (failover_every > 0 && kill_every > 0)) {
        std::cerr << kUsage;
        return 2;
    }
    // The process id keeps the default directories of runs going on at the same time apart.
    if (work.empty())
        work =
            (std::filesystem::temp_directory_path() / ("pebble-load-" + std::to_string(getpid()))).string();
    if (db.empty()) {
        if (store == "postgresql") {
            std::cerr << "--store postgresql needs --db URL (scripts/load-test starts a cluster)\n";
            return 2;
        }
        // The SQLite file lives in the work directory, so it is kept or removed together with the
        // server logs there.
        db = "sqlite:" + (std::filesystem::path(work) / "load.db").string();
    }

    load::ClusterOptions co;
    co.backend_bin = backend;
    co.db_url = db;
    co.processes = static_cast<int>(processes);
    co.work_dir = work;
    load::Cluster cluster(co);
    if (!cluster.Start()) {
        std::cerr << "load: the servers did not start; see the logs in " << work << "\n";
        return 2;
    }
    load::DriverOptions dopt;
    dopt.players = static_cast<int>(players);
    dopt.clients = static_cast<int>(clients);
    dopt.seconds = seconds;
    dopt.max_calls = static_cast<int64_t>(max_calls);
    dopt.seed = static_cast<uint64_t>(seed);
    dopt.run_log = run_log;
    load::Driver driver(cluster, dopt);
    if (!driver.Setup()) {
        std::cerr << "load: setting up the players failed: " << driver.error() << "\n";
        return 2;
    }
    // At most one of the two periods is above zero here. An empty command makes the runner kill
    // server processes; with both periods zero, Start() returns without a thread.
    load::FaultRunner faults(cluster, failover_every > 0 ? failover_every : kill_every,
                             static_cast<uint64_t>(seed), failover_command);
    // On one PostgreSQL (not while it fails over): WAL flushes during the load, to set beside the
    // disk's fdatasync rate. The counters are the whole cluster's.
    std::unique_ptr<Database> wal_db;
    // Stays empty for SQLite, during failovers and when the first reading fails. Once set,
    // `wal_db` is open too, which the second reading relies on.
    std::optional<WalCounts> wal_before;
    if (store == "postgresql" && failover_every <= 0) {
        if (auto opened = OpenDatabase(db, false, 1)) {
            wal_db = std::move(*opened);
            wal_before = ReadWal(*wal_db);
        }
    }
    // Faults begin only after Setup, so none strikes while players sign in. Stop() joins the fault
    // thread, which must happen before times() is read and before cluster.Stop(), or the thread
    // could still be restarting a process.
    faults.Start();
    load::Tally tally = driver.Run();
    faults.Stop();
    if (wal_before) {
        if (auto after = ReadWal(*wal_db)) {
            const double s = std::chrono::duration<double>(after->at - wal_before->at).count();
            const int64_t commits = after->commits - wal_before->commits;
            const int64_t flushes = after->flushes - wal_before->flushes;
            // Both are divisors below. For example, 12000 commits and 3000 flushes in 10 s print
            // as 300 flushes/s and 4.0 commits per flush.
            if (flushes > 0 && s > 0)
                std::printf(
                    "wal: %lld commits, %lld WAL flushes in %.1f s: %.0f flushes/s, %.1f commits per flush\n",
                    static_cast<long long>(commits), static_cast<long long>(flushes), s,
                    static_cast<double>(flushes) / s,
                    static_cast<double>(commits) / static_cast<double>(flushes));
        }
    }
    cluster.Stop();

    // The 1e-9 floor keeps the rate from dividing by zero. Percentile takes its own copy of the
    // latencies, so its reordering leaves the tally alone; with 10 latencies, p99 is index 9, the
    // largest.
    std::printf("load: %s, %d process%s, %lld calls in %.1f s (%.0f calls/s), p50 %.2f ms, p99 %.2f ms\n",
                store.c_str(), cluster.size(), cluster.size() == 1 ? "" : "es",
                static_cast<long long>(tally.calls), tally.elapsed_s,
                static_cast<double>(tally.calls) / std::max(tally.elapsed_s, 1e-9),
                Percentile(tally.latencies_ms, 0.5), Percentile(tally.latencies_ms, 0.99));
    std::printf(
        "load: %lld succeeded, %lld refused, %lld http errors, %lld unanswered, %lld sent again, "
        "%d kills\n",
        static_cast<long long>(tally.succeeded), static_cast<long long>(tally.refused),
        static_cast<long long>(tally.http_errors), static_cast<long long>(tally.unanswered),
        static_cast<long long>(tally.resent), faults.kills());
    if (failover_every > 0)
        ReportRecovery(faults.times(), tally);
    std::string mix;
    for (const auto& [action, n] : tally.calls_by_action)
        mix += " " + action + " " + std::to_string(n);
    std::printf("load: calls by action:%s\n", mix.c_str());

    // Opened only after cluster.Stop(), so the audit compares the tally with a store the servers
    // no longer change.
    auto opened = OpenDatabase(db, false, 2);
    if (!opened) {
        std::printf("audit: could not open %s: %s\n", store.c_str(), opened.error().message.c_str());
        return 1;
    }
    load::AuditOptions ao;
    ao.tally = &tally;
    load::AuditReport report = load::Audit(**opened, ao);
    for (const auto& f : report.figures)
        std::printf("audit: %s\n", f.c_str());
    for (const auto& p : report.problems)
        std::printf("audit: WRONG: %s\n", p.c_str());
    std::printf("%s\n", report.ok() ? "audit: ok" : "audit: failed");
    // A failed audit leaves the work directory for inspection. A passed one deletes it with
    // everything in it, also when it was named with --work-dir.
    if (report.ok())
        std::filesystem::remove_all(work);
    return report.ok() ? 0 : 1;
}
