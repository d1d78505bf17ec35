/*
 * Exercises withdrawals of sats to a linked payout account, on both stores, with a sandbox payment
 * provider that can be told to refuse or time out. A withdrawal lowers the sats balance and raises
 * the day's redeemed count, which is capped at 200. The tests call the server over HTTP, then
 * compare the balances, the ledger, the payout statuses and what the sandbox says it paid. A
 * payout without an answer stays pending until RetryPendingPayouts settles it, so tests of that
 * path set the sandbox counters and move the clock in a fixed order.
 */
#include <atomic>
#include <thread>

#include "backend/functions/tournaments.h"
#include "backend/model/ledger.h"
#include "backend/providers/sandbox.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;
class WithdrawTest : public StoreTest {
  protected:
    // Links the account under the player's own name, which is the name PaymentsTo is later asked
    // for.
    Player Linked(const std::string& name, int64_t sats) {
        Player p = srv().SignIn("dev-" + name);
        srv().LinkPayout(p, name);
        if (sats > 0)
            srv().Credit(p.id, kSats, sats);
        return p;
    }
    SandboxServices& sandbox() { return *srv().services().sandbox; }
};

// The refusal must come without a debit, so the balance is checked as well as the answer.
TEST_P(WithdrawTest, NeedsALinkedPayoutAccount) {
    Player p = srv().SignIn("dev-1");
    srv().Credit(p.id, kSats, 100);
    EXPECT_EQ(srv().Result(p, "withdraw", {{"amount", 10}}),
              (json{{"type", "withdraw"}, {"success", false}, {"data", "please login with ZEBEDEE"}}));
    EXPECT_EQ(srv().Balance(p.id, kSats), 100);
}

TEST_P(WithdrawTest, PaysWithinTheDailyCapAndResetsTheNextDay) {
    Player p = Linked("alice", 300);
    struct Row {
        int64_t amount;
        bool ok;
        int64_t pt_after;
        int64_t sr_after;
    };
    // Rows run in order on one player. After 150, asking for 60 would make 210 and is refused, 50
    // reaches the cap of 200 exactly and is allowed, and then even 1 is too much although 100 sats
    // remain.
    const Row rows[] = {
        {0, false, 300, 0},    {-5, false, 300, 0},  {301, false, 300, 0}, {150, true, 150, 150},
        {60, false, 150, 150}, {50, true, 100, 200}, {1, false, 100, 200},
    };
    for (const Row& r : rows) {
        json a = srv().Result(p, "withdraw", {{"amount", r.amount}});
        EXPECT_EQ(a["type"], "withdraw");
        EXPECT_EQ(a["success"], r.ok) << r.amount << ": " << a.dump();
        EXPECT_EQ(srv().Balance(p.id, kSats), r.pt_after) << r.amount;
        EXPECT_EQ(srv().Balance(p.id, kSatsRedeemed), r.sr_after) << r.amount;
    }
    EXPECT_EQ(sandbox().PaymentsTo("alice"), 200);
    EXPECT_EQ(srv().Result(p, "getsatRedeemed")["data"], "200");
    json not_yet = srv().Result(p, "hasDayPassed");
    EXPECT_EQ(not_yet["success"], false);
    EXPECT_EQ(not_yet["data"], "14:00:00");                          // 10:00 UTC, 14 hours to midnight
    EXPECT_EQ(srv().Result(p, "setsatRedeemed")["success"], false);  // cannot reset the cap early
    EXPECT_EQ(srv().Balance(p.id, kSatsRedeemed), 200);
    srv().clock.AdvanceMs(14LL * 3600 * 1000);
    p = srv().SignIn("dev-alice");
    // The login reply carries balances too, so it must show the new day's zero as well.
    EXPECT_EQ(
        srv()
            .Request("POST", "/v1/auth/device", "", {{"title_id", "pebble-dev"}, {"device_id", "dev-alice"}})
            .body["virtual_currency"]["SR"],
        0);
    EXPECT_EQ(srv().Result(p, "getsatRedeemed")["data"], "0");
    EXPECT_EQ(srv().Result(p, "hasDayPassed")["success"], true);
    EXPECT_EQ(srv().Balance(p.id, kSatsRedeemed), 0);
    EXPECT_EQ(srv().Result(p, "setsatRedeemed"),
              (json{{"type", "setsatRedeemed"}, {"success", true}, {"data", "0"}}));
    // Spends the 100 sats left from 300 after yesterday's 200, which the old count would have
    // blocked.
    EXPECT_EQ(srv().Result(p, "withdraw", {{"amount", 100}})["success"], true);
    EXPECT_EQ(srv().Balance(p.id, kSats), 0);
    EXPECT_EQ(srv().LedgerSum(p.id, kSats), 0);
}

// Fifty threads withdraw 7 sats each from one player, once where the cap is the limit and once
// where the balance is. The number of successes must be exact: one more would overspend, one fewer
// would mean that a withdrawal that fits was turned away.
TEST_P(WithdrawTest, FiftyConcurrentWithdrawalsKeepToTheCapAndTheBalance) {
    struct Case {
        const char* name;
        int64_t balance;
        int expect_ok;  // withdrawals of 7 sats that fit
    };
    const Case cases[] = {
        {"rich", 1000, 28},  // the cap binds: 28 * 7 = 196, a 29th would pass 200
        {"poor", 100, 14},   // the balance binds: 14 * 7 = 98
    };
    for (const Case& c : cases) {
        Player p = Linked(c.name, c.balance);
        std::atomic<int> ok{0}, failed{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 50; ++i) {
            threads.emplace_back([&] {
                Reply r = srv().Call(p, "withdraw", {{"amount", 7}});
                // An HTTP error is counted apart from a refusal, so requests that break under load
                // cannot pass as withdrawals that did not fit.
                if (r.status != 200)
                    ++failed;
                else if (r.body["function_result"]["success"] == true)
                    ++ok;
            });
        }
        for (auto& t : threads)
            t.join();
        const int64_t out = 7 * c.expect_ok;
        EXPECT_EQ(failed.load(), 0) << c.name;
        EXPECT_EQ(ok.load(), c.expect_ok) << c.name;
        EXPECT_EQ(srv().Balance(p.id, kSats), c.balance - out) << c.name;
        EXPECT_EQ(srv().Balance(p.id, kSatsRedeemed), out) << c.name;
        EXPECT_EQ(sandbox().PaymentsTo(c.name), out) << c.name;
        EXPECT_EQ(srv().LedgerSum(p.id, kSats), c.balance - out) << c.name;  // every sat is in the ledger
    }
}

// After a refusal both the balance and the redeemed count are back where they began, while the
// payout itself stays on record as failed.
TEST_P(WithdrawTest, ARefusedPayoutLeavesTheBalanceAsItWas) {
    Player p = Linked("carol", 100);
    sandbox().refuse_next = 1;
    json a = srv().Result(p, "withdraw", {{"amount", 40}});
    EXPECT_EQ(a["success"], false) << a.dump();
    EXPECT_EQ(srv().Balance(p.id, kSats), 100);
    EXPECT_EQ(srv().Balance(p.id, kSatsRedeemed), 0);
    EXPECT_EQ(srv().PayoutStatus(p.id), "failed");
    EXPECT_EQ(sandbox().PaymentsTo("carol"), 0);
    EXPECT_EQ(srv().LedgerSum(p.id, kSats), 100);
}

TEST_P(WithdrawTest, ATimedOutPayoutIsRetriedWithTheSameKeyAndPaysOnce) {
    Player p = Linked("dave", 100);
    sandbox().timeout_next = 1;  // records the payment, then answers nothing
    // The first attempt is paid but unanswered, and the retry happens within this same call. The
    // sandbox total of 40 rather than 80 shows that the retry was recognised as the same payment.
    json a = srv().Result(p, "withdraw", {{"amount", 40}});
    EXPECT_EQ(a["success"], true) << a.dump();
    EXPECT_EQ(sandbox().PaymentsTo("dave"), 40);
    EXPECT_EQ(srv().PayoutStatus(p.id), "paid");
    EXPECT_EQ(srv().Balance(p.id, kSats), 60);

    // Every attempt times out: the payout stays pending, and a later sweep settles it once.
    sandbox().timeout_next = 100;
    // The player is told of success although the payout is still pending; the sats have already
    // left the balance.
    EXPECT_EQ(srv().Result(p, "withdraw", {{"amount", 10}})["success"], true);
    EXPECT_EQ(srv().PayoutStatus(p.id), "paid,pending");
    sandbox().timeout_next = 0;
    EXPECT_EQ(RetryPendingPayouts(srv().services()), 0);  // too recent to retry
    // Just over a minute makes the payout old enough for the sweep, which skipped it a moment ago.
    srv().clock.AdvanceMs(61 * 1000);
    EXPECT_EQ(RetryPendingPayouts(srv().services()), 1);
    EXPECT_EQ(RetryPendingPayouts(srv().services()), 0);
    EXPECT_EQ(srv().PayoutStatus(p.id), "paid,paid");
    // 40 plus 10: the many unanswered attempts and the sweep's retry still count as one payment of
    // 10.
    EXPECT_EQ(sandbox().PaymentsTo("dave"), 50);
    EXPECT_EQ(srv().Balance(p.id, kSats), 50);
}

// The balance goes 100, 60, 30 and then back up to 70 when the first payout is refused. The
// redeemed count stays at 30, because the 40 belonged to the day before; taking it off today's
// count would give -10.
TEST_P(WithdrawTest, ARefusalLearnedTheNextDayRestoresTheBalanceNotTodaysCount) {
    Player p = Linked("fay", 100);
    sandbox().timeout_next = 100;
    EXPECT_EQ(srv().Result(p, "withdraw", {{"amount", 40}})["success"], true);  // pending
    sandbox().timeout_next = 0;
    srv().clock.AdvanceMs(14LL * 3600 * 1000);  // past midnight
    p = srv().SignIn("dev-fay");
    EXPECT_EQ(srv().Result(p, "withdraw", {{"amount", 30}})["success"], true);
    EXPECT_EQ(srv().Balance(p.id, kSatsRedeemed), 30);
    sandbox().refuse_next = 1;  // the sweep's retry of the first payout is refused
    // Only the first payout is still pending, so the single refusal can hit no other. A payout
    // settled as failed counts in the result too.
    EXPECT_EQ(RetryPendingPayouts(srv().services()), 1);
    EXPECT_EQ(srv().Balance(p.id, kSats), 70);
    EXPECT_EQ(srv().Balance(p.id, kSatsRedeemed), 30);
    EXPECT_EQ(srv().PayoutStatus(p.id), "failed,paid");
    EXPECT_EQ(srv().LedgerSum(p.id, kSats), 70);
}

// The second call repeats the key, so it gets the first answer back and moves no sats.
TEST_P(WithdrawTest, AnIdempotentWithdrawalPaysOnce) {
    Player p = Linked("erin", 100);
    Reply first = srv().Call(p, "withdraw", {{"amount", 30}}, "w-1");
    Reply again = srv().Call(p, "withdraw", {{"amount", 30}}, "w-1");
    EXPECT_EQ(first.body, again.body);
    EXPECT_EQ(sandbox().PaymentsTo("erin"), 30);
    EXPECT_EQ(srv().Balance(p.id, kSats), 70);
}

PEBBLE_BOTH_STORES(WithdrawTest);

}  // namespace
}  // namespace pebble::test
