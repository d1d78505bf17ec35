/*
 * Drives withdrawals through the server and checks how far they get against the daily cap of a
 * payout destination, the title's daily budget and the hourly limit on new accounts. Players are
 * signed in, given sats and linked to a payout account or wallet. The sandbox provider then shows
 * what really reached each destination, to be set against answers, balances and ledger. The test
 * clock is moved forward to show when a limit starts afresh.
 */
#include <atomic>
#include <mutex>
#include <thread>

#include "backend/core/log.h"
#include "backend/model/ledger.h"
#include "backend/providers/sandbox.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;

class PayoutLimitsTest : public StoreTest {
  protected:
    // The provider the server under test pays through, used to read what arrived and to make a
    // payment fail.
    SandboxServices& sandbox() { return *srv().services().sandbox; }
    // A player with sats and a connected wallet; returns the wallet token.
    std::string Wallet(const Player& p, const std::string& email, int64_t sats) {
        srv().Credit(p.id, kSats, sats);
        return srv().ConnectWallet(p, email);
    }
    json UserWithdraw(const Player& p, const std::string& token, const std::string& amount) {
        return srv().Result(p, "UserWithdraw", {{"token", token}, {"amount", amount}, {"symbol", "BTC"}});
    }
};

// Many device accounts, each with the day's "addPoint" allowance, all linked to one payout account.
TEST_P(PayoutLimitsTest, SixHundredAccountsOnOnePayoutAccountShareOneDailyCap) {
    constexpr int kAccounts = 600, kThreads = 8;
    std::atomic<int> paid{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread takes every eighth account from its own number on: thread 3 signs in 3,
            // 11, 19 and so on. No account is handled twice.
            for (int i = t; i < kAccounts; i += kThreads) {
                Player p = srv().SignIn("farm-" + std::to_string(i));
                srv().LinkPayout(p, "collector");
                // 500 sats cover the 200 asked for next, so a refusal can come only from the cap
                // and not from the balance.
                EXPECT_EQ(srv().Result(p, "addPoint", {{"amount", 500}})["success"], true);
                json a = srv().Result(p, "withdraw", {{"amount", 200}});
                ++(a["success"] == true ? paid : refused);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    // The first 200 use up the whole cap, so whichever account comes first wins and the other 599
    // get nothing.
    EXPECT_EQ(paid.load(), 1);
    EXPECT_EQ(refused.load(), kAccounts - 1);
    EXPECT_EQ(sandbox().PaymentsTo("collector"), 200);
    // The next day the payout account has a fresh cap.
    srv().clock.AdvanceMs(24LL * 3600 * 1000);
    // An account from the day before, with at least 300 sats left whether or not it was the one
    // paid, so its balance allows another 200.
    Player p = srv().SignIn("farm-1");
    EXPECT_EQ(srv().Result(p, "withdraw", {{"amount", 200}})["success"], true);
    EXPECT_EQ(sandbox().PaymentsTo("collector"), 400);
}

TEST_P(PayoutLimitsTest, TheWalletCountsAgainstTheSameDailyCap) {
    Player p = srv().SignIn("dev-w");
    const std::string token = Wallet(p, "w@example.com", 1000);
    srv().LinkPayout(p, "wendy");
    struct Step {
        const char* how;
        int64_t amount;
        bool ok;
    };
    // Against a cap of 200: 500 is refused, 150 is paid, 60 would make 210, 50 makes exactly 200,
    // and then even 1 is too much. Refused steps must not count, or the 50 would fail. The order
    // matters, as each step builds on those before.
    const Step steps[] = {
        {"wallet", 500, false},  // more than the cap in one call
        {"wallet", 150, true},  {"withdraw", 60, false}, {"withdraw", 50, true}, {"wallet", 1, false},
    };
    for (const Step& s : steps) {
        json a = std::string(s.how) == "wallet" ? UserWithdraw(p, token, std::to_string(s.amount))
                                                : srv().Result(p, "withdraw", {{"amount", s.amount}});
        EXPECT_EQ(a["success"], s.ok) << s.how << " " << s.amount << ": " << a.dump();
    }
    // Only 150 + 50 left the balance: 1000 - 200 = 800.
    EXPECT_EQ(srv().Balance(p.id, kSats), 800);
    EXPECT_EQ(srv().Balance(p.id, kSatsRedeemed), 200);
    EXPECT_EQ(sandbox().PaymentsTo("w@example.com") + sandbox().PaymentsTo("wendy"), 200);
    // PMO to the wallet is no sats payout and stays possible.
    srv().Credit(p.id, kPlumo, 500);
    EXPECT_EQ(
        srv().Result(p, "UserWithdraw", {{"token", token}, {"amount", "2"}, {"symbol", "PMO"}})["success"],
        true);
}

TEST_P(PayoutLimitsTest, ABurstToOneWalletFromManyPlayersStopsAtTheCap) {
    constexpr int kPlayers = 10, kCalls = 5;
    std::vector<std::pair<Player, std::string>> players;
    for (int i = 0; i < kPlayers; ++i) {
        Player p = srv().SignIn("dev-" + std::to_string(i));
        // Every player connects the same wallet, so their payouts share one cap while their
        // balances stay separate.
        players.emplace_back(p, Wallet(p, "pool@example.com", 1000));
    }
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (const auto& [p, token] : players) {
        for (int k = 0; k < kCalls; ++k) {
            // The init-captures copy the player and token, as C++17 lambdas can't capture
            // structured bindings by name.
            threads.emplace_back([&, p = p, token = token] {
                Reply r =
                    srv().Call(p, "UserWithdraw", {{"token", token}, {"amount", "9"}, {"symbol", "BTC"}});
                // Any other status counts as not paid, so the sandbox's total below must agree
                // with the answers given.
                if (r.status == 200 && r.body["function_result"]["success"] == true)
                    ++ok;
            });
        }
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 22);  // 22 * 9 = 198; a 23rd would pass 200
    EXPECT_EQ(sandbox().PaymentsTo("pool@example.com"), 198);
    int64_t left = 0;
    for (const auto& [p, token] : players) {
        left += srv().Balance(p.id, kSats);
        EXPECT_EQ(srv().LedgerSum(p.id, kSats), srv().Balance(p.id, kSats));
    }
    // The refused calls took nothing: 10,000 - 198 = 9,802 sats remain across the ten players.
    EXPECT_EQ(left, kPlayers * 1000 - 198);
}

TEST_P(PayoutLimitsTest, ARefusedPayoutGivesItsShareOfTheCapBack) {
    Player a = srv().SignIn("dev-a"), b = srv().SignIn("dev-b");
    srv().LinkPayout(a, "shared");
    srv().LinkPayout(b, "shared");
    srv().Credit(a.id, kSats, 300);
    srv().Credit(b.id, kSats, 300);
    // Makes the provider refuse one payment, which is the withdrawal on the next line.
    sandbox().refuse_next = 1;
    EXPECT_EQ(srv().Result(a, "withdraw", {{"amount", 150}})["success"], false);
    // Passes only if the refused 150 was released: 150 + 200 would be over the shared cap, 200
    // alone just fits.
    EXPECT_EQ(srv().Result(b, "withdraw", {{"amount", 200}})["success"], true);
    EXPECT_EQ(sandbox().PaymentsTo("shared"), 200);
    EXPECT_EQ(srv().Balance(a.id, kSats), 300);
}

class PayoutBudgetTest : public PayoutLimitsTest {
  protected:
    Settings MakeSettings() override {
        Settings s = TestServer::TestSettings();
        // Room for two payouts of 150, so the third player meets the budget while still under the
        // cap of their own payout account.
        s.economy.payout_budget_sats_per_day = 300;
        // Also just enough for the three sign-ins of the budget test.
        s.accounts_per_address_per_hour = 3;
        return s;
    }
};

TEST_P(PayoutBudgetTest, TheTitlesDailyBudgetStopsPayoutsWithAWarning) {
    std::mutex m;
    std::vector<std::string> warnings;
    // The sink may be called from server threads, hence the lock. It refers to locals of this
    // test, so it is taken out again before they go.
    Log::SetSink([&](LogLevel level, const std::string& line) {
        std::lock_guard lock(m);
        if (level == LogLevel::Warning)
            warnings.push_back(line);
    });
    const char* names[] = {"p1", "p2", "p3"};
    std::vector<json> answers;
    for (const char* name : names) {
        Player p = srv().SignIn(std::string("dev-") + name);
        srv().LinkPayout(p, name);
        srv().Credit(p.id, kSats, 200);
        answers.push_back(srv().Result(p, "withdraw", {{"amount", 150}}));
    }
    Log::SetSink({});
    EXPECT_EQ(answers[0]["success"], true);
    EXPECT_EQ(answers[1]["success"], true);
    EXPECT_EQ(answers[2], (json{{"type", "withdraw"},
                                {"success", false},
                                {"data", "payouts are paused for today; please try again tomorrow"}}));
    bool warned = false;
    for (const std::string& w : warnings)
        warned = warned || w.find("daily payout budget of 300 sats") != std::string::npos;
    EXPECT_TRUE(warned);
    EXPECT_EQ(sandbox().PaymentsTo("p3"), 0);
}

TEST_P(PayoutBudgetTest, NewAccountsPerAddressAreLimitedPerHour) {
    auto sign_in = [&](const std::string& device) {
        return srv().Request("POST", "/v1/auth/device", "",
                             {{"title_id", "pebble-dev"}, {"device_id", device}, {"create_account", true}});
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sign_in("d" + std::to_string(i)).status, 200);
    // A fourth device within the hour, from the same address as the first three.
    Reply refused = sign_in("d3");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body["error"]["code"], "rate_limited");
    EXPECT_EQ(sign_in("d0").status, 200);  // an existing account still signs in
    EXPECT_EQ(srv()
                  .Request("POST", "/v1/auth/device", "",
                           {{"title_id", "pebble-dev"}, {"device_id", "d3"}, {"create_account", false}})
                  .status,
              404);  // the refused account was not created
    // An hour later the same device gets its account.
    srv().clock.AdvanceMs(3600 * 1000);
    EXPECT_EQ(sign_in("d3").status, 200);
}

PEBBLE_BOTH_STORES(PayoutLimitsTest);
PEBBLE_BOTH_STORES(PayoutBudgetTest);

}  // namespace
}  // namespace pebble::test
