// The load harness against real server processes: a short mixed load with SIGKILLs passes the
// audit on both stores, and the audit finds a store that was tampered with.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "bench/load/audit.h"
#include "bench/load/cluster.h"
#include "bench/load/driver.h"
#include "bench/load/fault_runner.h"
#include "test_server.h"

namespace pebble::test {
namespace {

class LoadAuditTest : public ::testing::TestWithParam<StoreKind> {
  protected:
    void SetUp() override {
        url_ = FreshDatabaseUrl(GetParam());
        if (url_.empty())
            GTEST_SKIP() << "PostgreSQL is not available";
        work_ = std::filesystem::temp_directory_path() /
                ("pebble-load-test-" + std::to_string(getpid()) + "-" + StoreName({GetParam(), 0}));
        std::filesystem::remove_all(work_);
    }
    void TearDown() override { std::filesystem::remove_all(work_); }

    // Runs a load against `processes` servers and returns the audit of the store afterwards.
    load::AuditReport RunLoad(int processes, double seconds, double kill_every) {
        load::ClusterOptions co{PEBBLE_BACKEND_BIN, url_, processes, work_, nlohmann::json::object()};
        load::Cluster cluster(co);
        EXPECT_TRUE(cluster.Start());
        load::DriverOptions d;
        d.players = 40;
        d.clients = 4;
        d.seconds = seconds;
        d.shared_payout_players = 0;
        load::Driver driver(cluster, d);
        EXPECT_TRUE(driver.Setup()) << driver.error();
        load::FaultRunner faults(cluster, kill_every, 7);
        faults.Start();
        load::Tally tally = driver.Run();
        faults.Stop();
        cluster.Stop();
        if (kill_every > 0) {
            EXPECT_GT(faults.kills(), 0);
        }
        EXPECT_GT(tally.succeeded, 0);
        tally_ = tally;
        return AuditStore(&tally_);
    }
    load::AuditReport AuditStore(const load::Tally* tally) {
        auto db = OpenDatabase(url_, false, 2);
        EXPECT_TRUE(db);
        load::AuditOptions o;
        o.tally = tally;
        return load::Audit(**db, o);
    }
    void Exec(const std::string& sql) {
        auto db = OpenDatabase(url_, false, 2);
        ASSERT_TRUE(db);
        Status st = (*db)->Transact(TxKind::Write, [&](Tx& tx) -> Status {
            tx.Exec(sql);
            return Ok();
        });
        ASSERT_TRUE(st);
    }

    std::string url_;
    std::filesystem::path work_;
    load::Tally tally_;
};

std::string Problems(const load::AuditReport& r) {
    std::string all;
    for (const auto& p : r.problems)
        all += p + "\n";
    return all;
}

TEST_P(LoadAuditTest, KilledServersLoseAndDoubleNothing) {
    const int processes = GetParam() == StoreKind::Postgres ? 2 : 1;
    load::AuditReport r = RunLoad(processes, 4.0, 1.0);
    EXPECT_TRUE(r.ok()) << Problems(r);
}

TEST_P(LoadAuditTest, FindsATamperedStore) {
    load::AuditReport clean = RunLoad(1, 1.5, 0);
    ASSERT_TRUE(clean.ok()) << Problems(clean);
    struct Case {
        const char* what;
        const char* sql;
        const char* found;
    };
    const Case cases[] = {
        {"a balance changed without a ledger row",
         "UPDATE balances SET amount = amount + 1 WHERE currency = 'PT' AND player_id = (SELECT "
         "MIN(player_id) "
         "FROM balances WHERE currency = 'PT')",
         "its ledger adds up to"},
        {"a payout over the day's cap",
         "INSERT INTO payouts (id, player_id, kind, currency, amount, target, status, created_at, "
         "updated_at, "
         "request_id) SELECT 'po_x', MIN(id), 'zbd', 'PT', 500, 'someone', 'paid', 0, 0, 'r' FROM players",
         "over the cap"},
        {"a prize paid twice",
         "INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at, request_id) SELECT "
         "MIN(id), 'XX', 1, 1, 'prize', 0, 'prize-Daily-1' FROM players UNION ALL SELECT MIN(id), "
         "'XX', 1, 2, 'prize', 0, 'prize-Daily-1' FROM players",
         "was paid 2 times"},
        {"a recorded answer other than the one given",
         "UPDATE idempotency SET answer = '{\"function_result\":{\"success\":false}}' WHERE key IN (SELECT "
         "key "
         "FROM idempotency WHERE answer LIKE '%\"success\":true%' LIMIT 1)",
         "records an answer other than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exec(c.sql);
        load::AuditReport r = AuditStore(&tally_);
        EXPECT_NE(Problems(r).find(c.found), std::string::npos) << Problems(r);
    }
}

PEBBLE_BOTH_STORES(LoadAuditTest);

}  // namespace
}  // namespace pebble::test
