// The load harness against real server processes: a short mixed load with SIGKILLs passes the
// audit on both stores, and the audit finds a store that was tampered with.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "backend/model/ledger.h"
#include "bench/load/audit.h"
#include "bench/load/cluster.h"
#include "bench/load/driver.h"
#include "bench/load/fault_runner.h"
#include "run_logs.h"
#include "test_server.h"
#include "verifier_gate.h"

namespace pebble::test {
namespace {

// Runs each test once per store kind, with its own database and work directory. AuditStore and
// Exec open the store directly through url_, so they need no running server. RunLoad keeps its
// tally in tally_, which lets a test audit the same load again after the cluster has stopped.
class LoadAuditTest : public ::testing::TestWithParam<StoreKind> {
  protected:
    void SetUp() override {
        url_ = FreshDatabaseUrl(GetParam());
        // An empty URL means this store can't be had here. Skipping in SetUp keeps the test body
        // from running, though TearDown still does.
        if (url_.empty())
            GTEST_SKIP() << "PostgreSQL is not available";
        // The process id and the store name keep test processes that run side by side, and the two
        // stores, out of each other's directories.
        work_ = std::filesystem::temp_directory_path() /
                ("pebble-load-test-" + std::to_string(getpid()) + "-" + StoreName({GetParam(), 0}));
        std::filesystem::remove_all(work_);
    }
    void TearDown() override { std::filesystem::remove_all(work_); }

    // Runs a load against `processes` servers and returns the audit of the store afterwards.
    load::AuditReport RunLoad(int processes, double seconds, double kill_every) {
        load::ClusterOptions co{PEBBLE_BACKEND_BIN, url_, processes, work_, nlohmann::json::object()};
        load::Cluster cluster(co);
        // EXPECT rather than ASSERT, because gtest's fatal checks need a function that returns
        // void and this one returns a report.
        EXPECT_TRUE(cluster.Start());
        load::DriverOptions d;
        d.players = 40;
        d.clients = 4;
        d.seconds = seconds;
        d.shared_payout_players = 0;
        d.run_log = std::string(PEBBLE_SOURCE_DIR) + "/tests/data/replays/level01.plr";
        load::Driver driver(cluster, d);
        EXPECT_TRUE(driver.Setup()) << driver.error();
        load::FaultRunner faults(cluster, kill_every, 7);
        // Faults begin only once Setup is through, and end before the cluster stops, so no kill or
        // restart meets a cluster that is being set up or shut down.
        faults.Start();
        load::Tally tally = driver.Run();
        faults.Stop();
        cluster.Stop();
        // With kill_every at 0 no kill is asked for. Otherwise at least one must have landed, or
        // the run would prove nothing about crashes.
        if (kill_every > 0) {
            EXPECT_GT(faults.kills(), 0);
        }
        // An audit of a load in which nothing succeeded would pass with nothing to check.
        EXPECT_GT(tally.succeeded, 0);
        // Copied to the member because the local ends with this call, while FindsATamperedStore
        // audits against it again later.
        tally_ = tally;
        return AuditStore(&tally_);
    }
    // Audits the store as it stands now. A null tally is for a store that no driver loaded: there
    // are then no client-side answers to compare with.
    load::AuditReport AuditStore(const load::Tally* tally) {
        auto db = OpenDatabase(url_, false, 2);
        EXPECT_TRUE(db);
        load::AuditOptions o;
        o.tally = tally;
        return load::Audit(**db, o);
    }
    // Commits one statement straight to the store, past the server's own bookkeeping, which is how
    // a test makes the tables disagree. A fatal failure here ends only this helper, not the
    // calling test.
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

// One problem per line, and empty when there are none. It serves both as failure text and as the
// text searched for an expected finding.
std::string Problems(const load::AuditReport& r) {
    std::string all;
    for (const auto& p : r.problems)
        all += p + "\n";
    return all;
}

TEST_P(LoadAuditTest, KilledServersLoseAndDoubleNothing) {
    // On PostgreSQL two servers work on the same database, so the audit also covers requests
    // handled by different processes.
    const int processes = GetParam() == StoreKind::Postgres ? 2 : 1;
    load::AuditReport r = RunLoad(processes, 4.0, 1.0);
    EXPECT_TRUE(r.ok()) << Problems(r);
}

TEST_P(LoadAuditTest, FindsATamperedStore) {
    // The store must pass before it is touched, so that the findings below come from the tampering
    // and not from the load. No kills are needed for that.
    load::AuditReport clean = RunLoad(1, 1.5, 0);
    ASSERT_TRUE(clean.ok()) << Problems(clean);
    struct Case {
        const char* what;
        const char* sql;
        const char* found;
    };
    // The changes pile up, as none is undone before the next. Each case therefore looks for its
    // own text among the problems instead of expecting exactly one. The double payments carry a
    // correct running balance (1 then 2, 50 then 100), so what is wrong with them is the
    // repetition itself.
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
        {"a level credit without a won run",
         "INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at, request_id) SELECT "
         "MIN(id), 'XX', 100, 100, 'LevelComplete', 0, 'r' FROM players",
         "level credits other than their credited runs"},
        {"a wheel prize without a spin",
         "INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at, request_id) SELECT "
         "MIN(id), 'XX', 5, 5, 'Spinner', 0, 'r' FROM players",
         "wheel prizes other than their claimed spins"},
        {"a referral reward paid twice",
         "INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at, request_id) SELECT "
         "MIN(id), 'XX', 50, 50, 'referral', 0, 'r' FROM players UNION ALL SELECT MIN(id), 'XX', 50, 100, "
         "'referral', 0, 'r' FROM players",
         "referral reward more than once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exec(c.sql);
        // The tally of the untampered load is passed again: a changed answer shows only against
        // what the clients were told.
        load::AuditReport r = AuditStore(&tally_);
        EXPECT_NE(Problems(r).find(c.found), std::string::npos) << Problems(r);
    }
}

// A server killed while it replays a run: the game sends the log again (same request), the restarted
// server takes the run over once the killed replay's deadline has passed, and the win is verified
// and credited exactly once, with the referral reward it pays.
TEST_P(LoadAuditTest, AKillDuringAReplayLosesNoWinAndCreditsNoneTwice) {
    using nlohmann::json;
    // The replay waits at the gate until the server is killed and started again: the kill always
    // comes during it.
    VerifierGate gate;
    load::ClusterOptions co{PEBBLE_BACKEND_BIN, url_, 1, work_, {{"runs", {{"verifier", gate.Verifier()}}}}};
    load::Cluster cluster(co);
    ASSERT_TRUE(cluster.Start());
    // Builds a new client for each call, so no connection to the killed process is reused and the
    // port is read afresh after the restart. The long read timeout leaves room for a replay that
    // is held up.
    auto client = [&] {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", cluster.port(0));
        c->set_read_timeout(30, 0);
        return c;
    };
    auto sign_in = [&](const char* device) {
        return json::parse(
            client()
                ->Post(
                    "/v1/auth/device",
                    json{{"title_id", "pebble-dev"}, {"device_id", device}, {"create_account", true}}.dump(),
                    "application/json")
                ->body);
    };
    const std::string referrer = sign_in("dev-referrer")["player_id"];
    json signed_in = sign_in("dev-killed");
    const std::string player = signed_in["player_id"];
    // The same ticket is used before and after the kill, so the session has to outlive the server
    // process.
    const httplib::Headers auth{
        {"Authorization", "Bearer " + signed_in["session_ticket"].get<std::string>()}};
    // The key decides whether a call is a repeat: the same key means the same request sent again,
    // a new key a new request. The result is false when no HTTP answer arrived.
    auto call = [&](const std::string& function, const json& args,
                    const std::string& key) -> httplib::Result {
        httplib::Headers h = auth;
        h.emplace("Idempotency-Key", key);
        return client()->Post("/v1/functions/" + function, h, json{{"args", args}}.dump(),
                              "application/json");
    };
    // A referral code redeemed before any win: its reward waits for this run's verdict.
    ASSERT_EQ(json::parse(call("RedeemReferral", {{"referralCode", referrer}}, "redeem-1")
                              ->body)["function_result"]["success"],
              true);
    json opened = json::parse(call("openRun", {{"level", 1}}, "open-1")->body)["function_result"]["data"];
    const std::string run = opened["run_id"];
    // The log is built from this run's own id and seed, and the same JSON goes out in every send,
    // so the repeats differ from the first at most in their key.
    const json send{{"run_id", run}, {"log", WonRunLog(1, run, opened["seed"].get<uint32_t>())}};

    // The first send is cut off by kill -9 while its replay runs.
    auto db = OpenDatabase(url_, false, 1);
    ASSERT_TRUE(db);
    // Reads the run's state from the store itself, which works without asking the server. A run
    // that isn't there gives an empty string.
    auto state = [&] {
        std::string st;
        EXPECT_TRUE((*db)->Transact(TxKind::Read, [&](Tx& tx) -> Status {
            QueryResult r = tx.Exec("SELECT state FROM runs WHERE id = ?", {run});
            st = r.empty() ? "" : r.rows[0].Text(0);
            return Ok();
        }));
        return st;
    };
    // The call blocks until the server dies, so it needs a thread of its own. Without
    // launch::async it could be deferred until get(), and the run would never reach "verifying"
    // below.
    auto first =
        std::async(std::launch::async, [&] { return static_cast<bool>(call("sendRun", send, "send-1")); });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (state() != "verifying" && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop also ends when its 30 seconds are up, so the state is checked once more before the
    // kill.
    ASSERT_EQ(state(), "verifying");
    cluster.Kill(0);
    // get() also waits for the first call to end, so it is over before the server comes back.
    EXPECT_FALSE(first.get()) << "the first send was answered before the kill";
    ASSERT_TRUE(cluster.Restart(0));
    // Opened only now: any earlier and the first replay could finish before the kill.
    gate.Open();

    // The same request again: the win is verified now, then paid once whatever is sent again.
    httplib::Result again = call("sendRun", send, "send-1");
    ASSERT_TRUE(again);
    EXPECT_EQ(json::parse(again->body)["function_result"]["data"],
              (json{{"won", true}, {"reason", ""}, {"referral_sats", 50}}))
        << again->body;
    EXPECT_EQ(state(), "won");
    const json credit{{"amount", 1}, {"type", "LevelComplete"}, {"symbol", "PMO"}};
    // Three credits are tried for one win. "credit-1" succeeds, its repeat gets a success again
    // without paying, and "credit-2" is a new request that finds no win left. The balance of 100
    // checked below would be higher had a second one paid.
    EXPECT_EQ(json::parse(call("UpdateBalance", credit, "credit-1")->body)["function_result"]["success"],
              true);
    EXPECT_EQ(json::parse(call("UpdateBalance", credit, "credit-1")->body)["function_result"]["success"],
              true);
    EXPECT_EQ(json::parse(call("UpdateBalance", credit, "credit-2")->body)["function_result"]["data"],
              "no verified win to credit");
    // Under a new key this is no repeat but a second use of a finished run, so it is refused.
    EXPECT_EQ(json::parse(call("sendRun", send, "send-2")->body)["function_result"]["data"],
              "run already used");
    cluster.Stop();
    // -1 can't be mistaken for a real balance if the read below never happens.
    int64_t pmo = -1, sats = -1;
    ASSERT_TRUE((*db)->Transact(TxKind::Read, [&](Tx& tx) -> Status {
        pmo = GetBalance(tx, player, kPlumo);
        sats = GetBalance(tx, player, kSats);
        return Ok();
    }));
    EXPECT_EQ(pmo, 100);
    EXPECT_EQ(sats, 50);  // the referral reward, once
    // No driver ran here, so there is no tally and the store is checked on its own.
    load::AuditReport r = AuditStore(nullptr);
    EXPECT_TRUE(r.ok()) << Problems(r);
}

PEBBLE_BOTH_STORES(LoadAuditTest);

}  // namespace
}  // namespace pebble::test
