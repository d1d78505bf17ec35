/*
 * Exercises paid tournament entry and prize settlement through a loopback server, on SQLite and on
 * PostgreSQL. Players sign in, get PMO credited in the store, pay the fee and post scores over
 * HTTP; SettleTournaments is then called directly with a chosen time and returns how many prizes
 * it paid. The checks read balances and ledger sums back from the store. Enrolment belongs to a
 * board's current period, so the order of paying, scoring and moving the time decides each result.
 */
#include <atomic>
#include <thread>

#include "backend/core/calendar.h"
#include "backend/functions/tournaments.h"
#include "backend/model/ledger.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;
class TournamentTest : public StoreTest {
  protected:
    // Takes the amount in whole PMO while the store keeps hundredths, so a fee of 10 lowers the
    // stored balance by 1000.
    json Fee(const Player& p, int64_t amount, const std::string& board) {
        return srv().Result(p, "subtractPlumoForTournament",
                            {{"amount", amount}, {"isTournamentFee", true}, {"leaderBoard", board}});
    }
    bool Enrolled(const Player& p, const std::string& board) {
        json a = srv().Result(p, "isEnrolledInTournament", {{"leaderBoard", board}});
        EXPECT_EQ(a["type"], "isEnrolledInTournament");
        return a["success"].get<bool>();
    }
};

// Rows share one player and run in order, so each expected balance builds on the row before: 2500,
// then 1500 after Daily, then 500 after PlayerScore.
TEST_P(TournamentTest, TheFeeEnrolsForTheCurrentPeriodOnce) {
    Player p = srv().SignIn("dev-1");
    srv().Credit(p.id, kPlumo, 2500);  // 25 PMO
    struct Row {
        int64_t amount;
        const char* board;
        bool ok;
        int64_t pmo_after;
    };
    // The huge amount is 2^62 + 10. Times 100 it is 25 * 2^64 + 1000, which leaves 1000 in 64
    // bits, exactly the stored fee, so the amount has to be refused before it is multiplied.
    const Row rows[] = {
        {5, "Daily", false, 2500},                    // not the fee
        {4611686018427387914, "Daily", false, 2500},  // times 100 wraps to the fee
        {10, "Nowhere", false, 2500},                 // not a tournament
        {500, "Monthly", false, 2500},                // the right fee, but too little PMO
        {10, "Daily", true, 1500},
        {10, "Daily", false, 1500},  // already enrolled this day
        {10, "PlayerScore", true, 500},
    };
    EXPECT_FALSE(Enrolled(p, "Daily"));
    for (const Row& r : rows) {
        json a = Fee(p, r.amount, r.board);
        EXPECT_EQ(a["type"], "subtractPlumoForTournament");
        EXPECT_EQ(a["success"], r.ok) << r.board << " " << r.amount << ": " << a.dump();
        EXPECT_EQ(srv().Balance(p.id, kPlumo), r.pmo_after) << r.board << " " << r.amount;
    }
    EXPECT_TRUE(Enrolled(p, "Daily"));
    EXPECT_TRUE(Enrolled(p, "PlayerScore"));
    EXPECT_FALSE(Enrolled(p, "Monthly"));
    // From Monday 10:00 UTC this lands on Tuesday 00:00, which ends the daily period but not the
    // weekly one of PlayerScore.
    srv().clock.AdvanceMs(14LL * 3600 * 1000);  // the next day, same week
    p = srv().SignIn("dev-1");
    EXPECT_FALSE(Enrolled(p, "Daily"));
    EXPECT_TRUE(Enrolled(p, "PlayerScore"));
    // Without isTournamentFee the request itself is rejected, so Call is used to see the HTTP
    // status; Result would fail on it.
    EXPECT_EQ(srv().Call(p, "subtractPlumoForTournament", {{"amount", 10}, {"leaderBoard", "Daily"}}).status,
              400);
}

// The balance could cover ten fees, so only the enrolment rule can stop the other eleven payments.
// The ledger must agree with the balance, which shows that no refused attempt left an entry
// behind.
TEST_P(TournamentTest, ConcurrentFeePaymentsEnrolOnceAndChargeOnce) {
    Player p = srv().SignIn("dev-1");
    srv().Credit(p.id, kPlumo, 10000);
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 12; ++i) {
        threads.emplace_back([&] {
            if (Fee(p, 10, "Daily")["success"] == true)
                ++ok;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 1);
    EXPECT_EQ(srv().Balance(p.id, kPlumo), 9000);
    EXPECT_EQ(srv().LedgerSum(p.id, kPlumo), 9000);
}

TEST_P(TournamentTest, TheTopEnrolledPlayerGetsThePrizeOncePerPeriod) {
    // Credits exactly one fee, and records a won run at the level equal to the score before
    // posting that score.
    auto scorer = [&](const std::string& name, int64_t score, bool enrol) {
        Player p = srv().SignIn("dev-" + name);
        srv().Credit(p.id, kPlumo, 1000);
        if (enrol) {
            EXPECT_EQ(Fee(p, 10, "Daily")["success"], true);
        }
        srv().GrantWins(p.id, score);
        srv().Request("POST", "/v1/statistics", p.ticket,
                      {{"statistics", json::array({{{"name", "Daily"}, {"value", score}}})}});
        return p;
    };
    Player top_not_enrolled = scorer("ann", 900, false);
    Player winner = scorer("ben", 500, true);
    Player second = scorer("cat", 300, true);
    EXPECT_EQ(SettleTournaments(srv().services(), srv().clock.NowMs()), 0);  // the day is not over
    // Midnight UTC at the start of Tuesday, in milliseconds. It is passed as an argument, so the
    // servers' own clocks stay on Monday.
    const int64_t next_day = DaysFromCivil(2024, 3, 5) * 86400 * 1000;
    // Two server processes sharing one store notice the end of the day at once.
    TestServer other(url_, TestServer::TestSettings());
    std::atomic<int> paid{0};
    std::thread a([&] { paid += SettleTournaments(srv().services(), next_day); });
    std::thread b([&] { paid += SettleTournaments(other.services(), next_day); });
    a.join();
    b.join();
    // The two calls together pay one prize, whichever server gets there first.
    EXPECT_EQ(paid.load(), 1);
    EXPECT_EQ(SettleTournaments(srv().services(), next_day + 5000), 0);
    EXPECT_EQ(srv().Balance(winner.id, kSats), 12500);
    EXPECT_EQ(srv().Balance(second.id, kSats), 0);
    EXPECT_EQ(srv().Balance(top_not_enrolled.id, kSats), 0);
}

// The player with 40 points scores first and enrols last, yet must beat the 20 points of the one
// who enrolled earlier.
TEST_P(TournamentTest, AnEnrolmentAfterTheFirstScoreOfThePeriodCounts) {
    Player early = srv().SignIn("dev-early");
    Player other = srv().SignIn("dev-other");
    srv().Credit(early.id, kPlumo, 1000);
    srv().Credit(other.id, kPlumo, 1000);
    for (const auto& [p, score] : {std::pair{early, 40}, std::pair{other, 20}}) {
        srv().GrantWins(p.id, score);
        srv().Request("POST", "/v1/statistics", p.ticket,
                      {{"statistics", json::array({{{"name", "PlayerScore"}, {"value", score}}})}});
    }
    EXPECT_EQ(Fee(other, 10, "Daily")["success"], true);
    EXPECT_EQ(Fee(early, 10, "Daily")["success"], true);
    EXPECT_EQ(SettleTournaments(srv().services(), DaysFromCivil(2024, 3, 5) * 86400 * 1000), 1);
    EXPECT_EQ(srv().Balance(early.id, kSats), 12500);
    EXPECT_EQ(srv().Balance(other.id, kSats), 0);
}

PEBBLE_BOTH_STORES(TournamentTest);

}  // namespace
}  // namespace pebble::test
