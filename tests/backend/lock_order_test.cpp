// Every pair of money functions at once for one player: no transaction may wait for another in a
// circle (PostgreSQL reports each such deadlock to the statement it aborts), and another player's
// calls are answered meanwhile, even while a money function holds its player's rows.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "backend/core/calendar.h"
#include "backend/core/log.h"
#include "backend/functions/tournaments.h"
#include "backend/model/ledger.h"
#include "backend/providers/sandbox.h"
#include "run_logs.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;

// Once armed, stops the first transaction that changes a balance right after that statement, with
// the player's rows locked, until released.
class BalanceWriteGate {
  public:
    void Arm() {
        std::lock_guard lock(m_);
        armed_ = true;
        held_ = released_ = done_ = false;
    }
    // In the transaction, after a statement.
    void After(std::string_view sql) {
        if (sql.find("UPDATE balances") == std::string_view::npos)
            return;
        std::unique_lock lock(m_);
        if (!armed_)
            return;
        armed_ = false;
        held_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return released_; });
    }
    // The call the gate was armed for has returned.
    void Done() {
        std::lock_guard lock(m_);
        done_ = true;
        cv_.notify_all();
    }
    // True once a transaction is held; false if the call returned first (nothing to hold).
    bool AwaitHeld() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return held_ || done_; });
        return held_;
    }
    void Release() {
        std::lock_guard lock(m_);
        armed_ = false;
        released_ = true;
        cv_.notify_all();
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool armed_ = false, held_ = false, released_ = false, done_ = false;
};

// Counts the deadlocks the store's statements meet, before the store's own retry hides them, and
// lets the gate hold a transaction.
class DeadlockCounter final : public Database {
  public:
    DeadlockCounter(std::unique_ptr<Database> inner, std::atomic<int>& deadlocks,
                    BalanceWriteGate* gate = nullptr)
        : inner_(std::move(inner)), deadlocks_(deadlocks), gate_(gate) {}
    Status Transact(TxKind kind, const std::function<Status(Tx&)>& body) override {
        return inner_->Transact(kind, [&](Tx& tx) {
            Counting counting(tx, deadlocks_, gate_);
            return body(counting);
        });
    }
    Dialect dialect() const override { return inner_->dialect(); }
    double WritesPerCommit() override { return inner_->WritesPerCommit(); }

  private:
    class Counting final : public Tx {
      public:
        Counting(Tx& tx, std::atomic<int>& deadlocks, BalanceWriteGate* gate)
            : tx_(tx), deadlocks_(deadlocks), gate_(gate) {}
        QueryResult Exec(std::string_view sql, const std::vector<Value>& params) override {
            try {
                QueryResult r = tx_.Exec(sql, params);
                if (gate_)
                    gate_->After(sql);
                return r;
            } catch (const StoreError& e) {
                if (std::strstr(e.what(), "deadlock"))
                    ++deadlocks_;
                throw;
            }
        }
        Dialect dialect() const override { return tx_.dialect(); }

      private:
        Tx& tx_;
        std::atomic<int>& deadlocks_;
        BalanceWriteGate* gate_;
    };
    std::unique_ptr<Database> inner_;
    std::atomic<int>& deadlocks_;
    BalanceWriteGate* gate_;
};

constexpr int kPrizeDays = 64;  // ended tournament periods the sweep can pay, one per sweep

class LockOrderTest : public StoreTest {
  protected:
    Settings MakeSettings() override {
        Settings s = TestServer::TestSettings();
        s.session_ttl_seconds = 366 * 86400;  // the days of the set-up pass under one sign-in
        auto& e = s.economy;
        // Limits out of the way, so that every call goes as far as it can.
        e.withdraw_daily_cap_sats = 1'000'000'000;
        e.payout_budget_sats_per_day = 0;
        e.add_point_max_per_day = 0;
        e.spinner_spins_per_day = 1'000'000;
        e.wheel.assign(8, WheelPiece{"Money", 1, 0});
        e.level_complete_per_day = 1'000'000;
        s.boards.push_back(BoardSettings{"Prize", ResetPeriod::Daily, 100, 5});
        for (int i = 0; i < 64; ++i)  // a fresh tournament for every fee
            s.boards.push_back(BoardSettings{"Fee" + std::to_string(i), ResetPeriod::Daily, 100, 0});
        return s;
    }
    WrapDatabase DatabaseLayer() override {
        return [this](std::unique_ptr<Database> db) {
            return std::make_unique<DeadlockCounter>(std::move(db), deadlocks_, &gate_);
        };
    }
    void SetUp() override {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Log::SetSink([this](LogLevel, const std::string& line) {
            std::lock_guard lock(log_mutex_);
            if (line.find("deadlock") != std::string::npos)
                deadlock_lines_.push_back(line);
        });
        // The days before today each leave a tournament period with the player enrolled on top.
        first_day_ = DayIndex(kStartMs / 1000);
        player_ = srv().SignIn("lock-order-player");
        // Verified wins to credit and to score with, as replays would leave them.
        srv().GrantWins(player_.id, 10, 200);
        srv().Credit(player_.id, kPlumo, 1'000'000'000);
        srv().Credit(player_.id, kSats, 1'000'000'000);
        for (int d = 0; d < kPrizeDays; ++d) {
            srv().clock.SetSeconds((first_day_ + d) * 86400 + 3600);
            EXPECT_EQ(
                srv().Result(player_, "subtractPlumoForTournament",
                             {{"amount", 1}, {"isTournamentFee", true}, {"leaderBoard", "Prize"}})["success"],
                true);
            EXPECT_EQ(srv()
                          .Request("POST", "/v1/statistics", player_.ticket,
                                   {{"statistics", json::array({{{"name", "Prize"}, {"value", 10}}})}})
                          .status,
                      200);
        }
        srv().clock.SetSeconds((first_day_ + kPrizeDays) * 86400 + 3600);
        srv().LinkPayout(player_, "lockorder");
        wallet_token_ = srv().services().sandbox->WalletLogin("lockorder@example.com");
        // Wallet withdrawals go only to the wallet the player connected.
        EXPECT_EQ(srv().Result(player_, "connectWallet", {{"token", wallet_token_}})["success"], true);
        referrer_ = srv().SignIn("lock-order-referrer");
        other_ = srv().SignIn("lock-order-other");
    }
    void TearDown() override {
        Log::SetSink({});
        StoreTest::TearDown();
    }

    struct Move {
        const char* name;
        std::function<void()> run;
    };

    void Call(const std::string& function, const json& args) {
        Reply r = srv().Call(player_, function, args);
        EXPECT_EQ(r.status, 200) << function << ": " << r.body.dump();
    }

    std::vector<Move> Moves() {
        const std::string address = "0x" + std::string(40, 'a');
        return {
            {"withdraw",
             [this] {
                 Call("withdraw", {{"amount", 1}});
             }},
            {"withdrawPlumo",
             [this, address] {
                 Call("withdrawPlumo", {{"address", address},
                                        {"amountInPlumo", "0.01"},
                                        {"symbol", "PLUMO"},
                                        {"market", "ethereum"}});
             }},
            {"UserWithdraw BTC",
             [this] {
                 Call("UserWithdraw", {{"token", wallet_token_}, {"amount", "1"}, {"symbol", "BTC"}});
             }},
            {"UserWithdraw PMO",
             [this] {
                 Call("UserWithdraw", {{"token", wallet_token_}, {"amount", "0.01"}, {"symbol", "PMO"}});
             }},
            {"addPoint",
             [this] {
                 Call("addPoint", {{"amount", 1}});
             }},
            {"subtractPoint",
             [this] {
                 Call("subtractPoint", {{"amount", 1}});
             }},
            {"UpdateBalance",
             [this] {
                 // A spin, then the claim of its prize (every piece pays 1 sat).
                 Call("spinWheel", nullptr);
                 Call("UpdateBalance", {{"amount", 1}, {"type", "Spinner"}, {"symbol", "BTC"}});
             }},
            {"addPlumo",
             [this] {
                 Call("addPlumo", {{"score", 1}, {"type", "LevelComplete"}});
             }},
            {"setsatRedeemed", [this] { Call("setsatRedeemed", nullptr); }},
            {"subtractPlumoForTournament",
             [this] {
                 const int board = fees_++ % 64;
                 Call("subtractPlumoForTournament", {{"amount", 1},
                                                     {"isTournamentFee", true},
                                                     {"leaderBoard", "Fee" + std::to_string(board)}});
             }},
            {"RedeemReferral",
             [this] {
                 Call("RedeemReferral", {{"referralCode", referrer_.id}});
             }},
            {"tournament sweep",
             [this] {
                 const int day = std::min(sweeps_++, kPrizeDays - 1);
                 SettleTournaments(srv().services(), (first_day_ + day + 1) * 86400 * 1000);
             }},
            {"payout refund",
             [this] {
                 srv().services().sandbox->refuse_next = 1;
                 Call("withdraw", {{"amount", 1}});
             }},
        };
    }

    Player player_, referrer_, other_;
    std::string wallet_token_;
    int64_t first_day_ = 0;
    std::atomic<int> deadlocks_{0};
    BalanceWriteGate gate_;
    std::atomic<int> fees_{0}, sweeps_{0};
    std::mutex log_mutex_;
    std::vector<std::string> deadlock_lines_;
};

TEST_P(LockOrderTest, NoPairOfMoneyFunctionsDeadlocksAndOtherPlayersAreAnswered) {
    constexpr int kThreadsPerSide = 8, kCallsPerThread = 2;
    const std::vector<Move> moves = Moves();
    // Each money function stopped with its player's rows locked: another player's call is answered
    // meanwhile (had it waited for those rows, it would never be). SQLite commits one write at a time,
    // so there a held write holds every other, by design.
    if (GetParam() == StoreKind::Postgres) {
        std::set<std::string> unheld;
        for (const Move& m : moves) {
            gate_.Arm();
            std::thread mover([&] {
                m.run();
                gate_.Done();
            });
            if (gate_.AwaitHeld()) {
                EXPECT_EQ(srv().Call(other_, "getPoints").status, 200)
                    << "while " << m.name << " holds its rows";
            } else {
                unheld.insert(m.name);
            }
            gate_.Release();
            mover.join();
        }
        EXPECT_EQ(unheld, (std::set<std::string>{"setsatRedeemed"}));  // it changes no balance
    }
    std::atomic<bool> done{false};
    int answered = 0;
    // Another player reads the balance throughout.
    std::thread watcher([&] {
        while (!done) {
            Reply r = srv().Call(other_, "getPoints");
            EXPECT_EQ(r.status, 200);
            answered += r.status == 200 ? 1 : 0;
        }
    });
    for (size_t a = 0; a < moves.size(); ++a) {
        for (size_t b = a; b < moves.size(); ++b) {
            const int before = deadlocks_;
            std::vector<std::thread> threads;
            for (int t = 0; t < 2 * kThreadsPerSide; ++t) {
                const Move& m = moves[t % 2 == 0 ? a : b];
                threads.emplace_back([&m] {
                    for (int i = 0; i < kCallsPerThread; ++i)
                        m.run();
                });
            }
            for (auto& t : threads)
                t.join();
            EXPECT_EQ(deadlocks_ - before, 0) << moves[a].name << " with " << moves[b].name;
        }
    }
    done = true;
    watcher.join();
    EXPECT_GT(answered, 0);
    {
        std::lock_guard lock(log_mutex_);
        EXPECT_TRUE(deadlock_lines_.empty()) << deadlock_lines_.front();
    }
    // Every sats and PMO movement is booked in the ledger.
    EXPECT_EQ(srv().Balance(player_.id, kSats), srv().LedgerSum(player_.id, kSats));
    EXPECT_EQ(srv().Balance(player_.id, kPlumo), srv().LedgerSum(player_.id, kPlumo));
}

PEBBLE_BOTH_STORES(LockOrderTest);

// A first won run pays its player's waiting referral and counts an invite on the referrer's row, so
// its verdict holds two players: players who redeemed each other's codes, winning at once while the
// referrers move their own money, must still meet in one order.
class ReferralVerdictLockTest : public StoreTest {
  protected:
    Settings MakeSettings() override {
        Settings s = TestServer::TestSettings();
        s.workers = 24;  // room for every send's verifier hold, and the withdrawals beside them
        return s;
    }
    WrapDatabase DatabaseLayer() override {
        return [this](std::unique_ptr<Database> db) {
            return std::make_unique<DeadlockCounter>(std::move(db), deadlocks_);
        };
    }
    std::atomic<int> deadlocks_{0};
};

TEST_P(ReferralVerdictLockTest, PlayersWhoReferredEachOtherWinAtOnceAndEachIsPaidOnce) {
    constexpr int kPairs = 3;
    struct Runner {
        Player p;
        std::string run_id;
        uint32_t seed = 0;
    };
    std::vector<Runner> runners;
    for (int i = 0; i < 2 * kPairs; ++i) {
        runners.push_back({srv().SignIn("mutual-" + std::to_string(i)), "", 0});
        srv().Credit(runners.back().p.id, kSats, 1000);
        srv().LinkPayout(runners.back().p, "mutual" + std::to_string(i));
    }
    for (int i = 0; i < 2 * kPairs; ++i) {
        const Player& friend_ = runners[i ^ 1].p;
        ASSERT_EQ(srv().Result(runners[i].p, "RedeemReferral", {{"referralCode", friend_.id}})["success"],
                  true);
        json opened = srv().Result(runners[i].p, "openRun", {{"level", 1}})["data"];
        runners[i].run_id = opened["run_id"];
        runners[i].seed = opened["seed"].get<uint32_t>();
    }
    std::vector<std::thread> threads;
    for (const Runner& r : runners) {
        threads.emplace_back([this, &r] {
            json verdict = srv().Result(
                r.p, "sendRun", {{"run_id", r.run_id}, {"log", WonRunLog(1, r.run_id, r.seed)}})["data"];
            EXPECT_EQ(verdict["won"], true) << verdict.dump();
        });
        threads.emplace_back([this, &r] {  // the same player's money, as the friend's verdict runs
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(srv().Result(r.p, "withdraw", {{"amount", 1}})["success"], true);
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(deadlocks_, 0);
    for (const Runner& r : runners) {
        EXPECT_EQ(srv().Balance(r.p.id, kSats), 1000 + 50 - 4) << r.p.id;
        EXPECT_EQ(srv().LedgerSum(r.p.id, kSats), 1000 + 50 - 4) << r.p.id;
        EXPECT_EQ(srv().Result(r.p, "getInvited")["data"], "1") << r.p.id;
    }
}

PEBBLE_BOTH_STORES(ReferralVerdictLockTest);

}  // namespace
}  // namespace pebble::test
