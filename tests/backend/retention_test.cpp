// The retention job: what it removes, when, what it keeps, and how much one run does.
#include "backend/functions/retention.h"
#include "backend/core/calendar.h"
#include "backend/functions/tournaments.h"
#include "backend/model/ledger.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;

constexpr int64_t kHourMs = 3600 * 1000, kDayMs = 24 * kHourMs;

class RetentionTest : public StoreTest {
  protected:
    // The tests move the clock forward by up to 40 days, so sessions last 366 days to keep the
    // tickets from sign-in valid. The short retention times let each limit be crossed in a few
    // steps.
    Settings MakeSettings() override {
        Settings s = TestServer::TestSettings();
        s.session_ttl_seconds = 366 * 86400;
        s.retention.board_periods = 1;
        s.retention.usage_days = 2;
        s.retention.events_days = 10;
        return s;
    }
    int64_t Count(const std::string& table, const std::string& where = "1 = 1") {
        // Table and condition are pasted into the SQL text, so pass only literals written in the
        // tests. A failed read gives -1, which no expected count equals.
        auto n = TransactValue<int64_t>(
            *srv().services().db, TxKind::Read, [&](Tx& tx) -> pebble::Result<int64_t> {
                return tx.Exec("SELECT COUNT(*) FROM " + table + " WHERE " + where).rows[0].Int(0);
            });
        return n ? *n : -1;
    }
    // The server's clock and the time given to the job are set together, so calls made after a run
    // see the same moment the job did.
    RetentionRun RunAt(int64_t ms) {
        srv().clock.SetMs(ms);
        return RunRetention(srv().services(), ms);
    }
    // The record_event flag asks for a row in events and a key asks for one in idempotency; with
    // an empty key the header is left out altogether.
    void CallWithEvent(const Player& p, const std::string& function, const json& args,
                       const std::string& key = "") {
        httplib::Headers h;
        if (!key.empty())
            h.emplace("Idempotency-Key", key);
        Reply r = srv().Request("POST", "/v1/functions/" + function, p.ticket,
                                {{"args", args}, {"record_event", true}}, h);
        ASSERT_EQ(r.status, 200) << r.body.dump();
    }
    void Post(const Player& p, const std::string& board, int64_t value) {
        srv().GrantWins(p.id, value);  // a score is a verified level
        ASSERT_EQ(srv()
                      .Request("POST", "/v1/statistics", p.ticket,
                               {{"statistics", json::array({{{"name", board}, {"value", value}}})}})
                      .status,
                  200);
    }
    std::string DailyRows(int64_t day) { return "name = 'Daily' AND period = " + std::to_string(day); }
};

// One set of rows is written at t0, then the job runs at later and later times, so each step
// starts from what the steps before it left.
TEST_P(RetentionTest, EachKindOfRowGoesOnlyOnceItsTimeIsPast) {
    const int64_t t0 = kStartMs, d0 = DayIndex(t0 / 1000);
    Player p = srv().SignIn("retention-1");
    CallWithEvent(p, "addPoint", {{"amount", 5}}, "key-1");
    ASSERT_EQ(
        srv().Result(p, "UpdateBalance", {{"amount", 10}, {"type", "Follow"}, {"symbol", "BTC"}})["success"],
        true);
    Post(p, "Daily", 7);
    ASSERT_EQ(Count("stats", DailyRows(d0)), 1);
    ASSERT_GT(Count("stat_counts", DailyRows(d0)), 0);

    struct Step {
        int64_t at_ms;
        const char* what;
        int64_t idempotency, daily_stats, day_rows, lifetime_rows, events;  // left afterwards
    };
    // The idempotency record is still there 24 and a half hours after t0 and gone just past 25.
    // Day d0 of the board survives d0 + 1, as the one finished period kept, and goes when d0 + 2
    // begins; the two usage days put the allowance's end at d0 + 3. The 25-hour step must still
    // fall on d0 + 1, so kStartMs has to lie more than an hour before the end of its day.
    const Step steps[] = {
        {t0 + kHourMs, "an hour later nothing goes", 1, 1, 1, 1, 1},
        {t0 + kDayMs + 1, "the next day: the finished period is kept", 1, 1, 1, 1, 1},
        {t0 + kDayMs + kHourMs / 2, "past the replay window, within its margin", 1, 1, 1, 1, 1},
        {t0 + kDayMs + kHourMs + 1, "the idempotency record goes", 0, 1, 1, 1, 1},
        {(d0 + 2) * kDayMs, "two periods on, the first one goes", 0, 0, 1, 1, 1},
        {(d0 + 3) * kDayMs, "the day's allowance goes, the lifetime one stays", 0, 0, 0, 1, 1},
        {t0 + 10 * kDayMs - 1, "events stay their ten days", 0, 0, 0, 1, 1},
        {t0 + 10 * kDayMs + 1, "then they go", 0, 0, 0, 1, 0},
    };
    for (const Step& s : steps) {
        RunAt(s.at_ms);
        EXPECT_EQ(Count("idempotency"), s.idempotency) << s.what;
        EXPECT_EQ(Count("stats", DailyRows(d0)), s.daily_stats) << s.what;
        // One entry has several count rows, so only their presence is compared: they must go in
        // the same run as the entry they count.
        EXPECT_EQ(Count("stat_counts", DailyRows(d0)) > 0, s.daily_stats > 0) << s.what;
        EXPECT_EQ(Count("daily_usage", "day >= 0"), s.day_rows) << s.what;
        EXPECT_EQ(Count("daily_usage", "day = -1"), s.lifetime_rows) << s.what;
        EXPECT_EQ(Count("events"), s.events) << s.what;
    }
    // The all-time board never resets, so its rows stay; and so does the money.
    EXPECT_EQ(srv().Balance(p.id, kSats), 15);
    EXPECT_EQ(srv().LedgerSum(p.id, kSats), 15);
    // The "Follow" allowance was kept: the links already paid stay paid.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(srv().Result(p, "UpdateBalance",
                               {{"amount", 10}, {"type", "Follow"}, {"symbol", "BTC"}})["success"],
                  true);
    // One payment before the runs and two after them make three, and the fourth is refused. Had
    // the job removed the row with day = -1, the count would have begun again and this call would
    // succeed.
    EXPECT_EQ(
        srv().Result(p, "UpdateBalance", {{"amount", 10}, {"type", "Follow"}, {"symbol", "BTC"}})["success"],
        false);
}

TEST_P(RetentionTest, OldSpinsGoButEachPlayersLastStays) {
    const int64_t t0 = kStartMs;
    Player a = srv().SignIn("retention-spins-a"), b = srv().SignIn("retention-spins-b");
    auto spin = [&](const Player& p) { ASSERT_EQ(srv().Result(p, "spinWheel")["success"], true); };
    for (int i = 0; i < 3; ++i)
        spin(a);
    spin(b);
    srv().clock.SetMs(t0 + 2 * kDayMs);
    spin(a);  // a later spin of a's: a's three old ones may go, b's only one is b's last
    // Ids grow with each spin, so the highest id of a player marks that player's last spin.
    const std::string last = "id IN (SELECT MAX(id) FROM spins GROUP BY player_id)";
    ASSERT_EQ(Count("spins"), 5);

    // This sets the clock back from two days to one: the first four spins are then one day old,
    // within the two usage days.
    RunAt(t0 + kDayMs);
    EXPECT_EQ(Count("spins"), 5) << "within the counters' days nothing goes";
    RetentionRun run = RunAt(t0 + 4 * kDayMs);
    // Of the five spins, a's three from t0 go. The one b made is just as old but is b's last, and
    // a's later one is a's last, which leaves two.
    EXPECT_EQ(run.spins, 3);
    EXPECT_EQ(Count("spins"), 2);
    EXPECT_EQ(Count("spins", last), 2) << "each player's last spin stays";
    RunAt(t0 + 40 * kDayMs);
    EXPECT_EQ(Count("spins"), 2) << "a last spin stays however old";
}

TEST_P(RetentionTest, ATournamentPeriodStaysUntilItsPrizeIsPaid) {
    const int64_t d0 = DayIndex(kStartMs / 1000);
    Player p = srv().SignIn("retention-2");
    srv().Credit(p.id, kPlumo, 1000);
    // The fee enrols the player in the Daily period, so that period now owes a prize. Without an
    // enrolment it would go after one kept period, as in the first test.
    ASSERT_EQ(srv().Result(p, "subtractPlumoForTournament",
                           {{"amount", 10}, {"isTournamentFee", true}, {"leaderBoard", "Daily"}})["success"],
              true);
    Post(p, "Daily", 9);
    RunAt((d0 + 5) * kDayMs);
    EXPECT_EQ(Count("stats", DailyRows(d0)), 1) << "the sweep has not paid the period yet";
    // Only the time since the payment differs from the run before, by a single millisecond, so it
    // is the settlement that frees the period's rows.
    EXPECT_EQ(SettleTournaments(srv().services(), (d0 + 5) * kDayMs), 1);
    RunAt((d0 + 5) * kDayMs + 1);
    EXPECT_EQ(Count("stats", DailyRows(d0)), 0);
    EXPECT_EQ(Count("stat_counts", DailyRows(d0)), 0);
    EXPECT_EQ(srv().Balance(p.id, kSats), 12500);
    EXPECT_EQ(Count("enrolments"), 1) << "fees paid stay on record";
}

TEST_P(RetentionTest, ARunRemovesAtMostItsShareOfEachTable) {
    // Set on the running server's settings, which RunAt hands to the job, so the limit applies
    // from the next run.
    srv().services().settings.retention.rows_per_run = 3;
    Player p = srv().SignIn("retention-3");
    for (int i = 0; i < 7; ++i)
        CallWithEvent(p, "getPoints", nullptr, "key-" + std::to_string(i));
    const int64_t later = kStartMs + 11 * kDayMs;
    // Seven calls leave seven rows in each table, and with three per run they go as 3 + 3 + 1,
    // then nothing. The limit counts for each table by itself: a run removes three events and
    // three idempotency records, not three rows in all. The time stays the same, so the progress
    // comes from repeating the job.
    const int64_t expected[] = {3, 3, 1, 0};
    for (int64_t removed : expected) {
        RetentionRun run = RunAt(later);
        EXPECT_EQ(run.events, removed);
        EXPECT_EQ(run.idempotency, removed);
    }
    EXPECT_EQ(Count("events"), 0);
    EXPECT_EQ(Count("idempotency"), 0);
}

PEBBLE_BOTH_STORES(RetentionTest);

}  // namespace
}  // namespace pebble::test
