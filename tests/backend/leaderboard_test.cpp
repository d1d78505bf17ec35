/*
 * Checks the leaderboards through the HTTP API: ranking and ties, which boards a statistic counts
 * on, windows around the caller, period resets and refused queries. Tests post scores through the
 * fixture and read the boards back as JSON, comparing the display names in order. Time comes from
 * the server's settable clock, so a test advances it between posts to decide ties and sets it
 * outright to cross a reset.
 */
#include "backend/core/calendar.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;
class LeaderboardTest : public StoreTest {
  protected:
    // Makes a player with one score on one board. The device id comes from the name, so different
    // names give different players, and Names can later tell the entries apart.
    Player Scorer(const std::string& name, int64_t value, const std::string& board = "PlayerScore") {
        Player p = srv().SignIn("dev-" + name);
        srv().Request("PUT", "/v1/account/display-name", p.ticket, {{"display_name", name}});
        Post(p, board, value);
        return p;
    }
    // Grants as many wins as the value before posting it, since the post is expected to succeed.
    // It is called again for repeated or lower scores too, so a test can show that the post is
    // accepted and yet changes nothing.
    void Post(const Player& p, const std::string& board, int64_t value) {
        srv().GrantWins(p.id, value);  // a score is a won level, and only a verified one counts
        Reply r = srv().Request("POST", "/v1/statistics", p.ticket,
                                {{"statistics", json::array({{{"name", board}, {"value", value}}})}});
        ASSERT_EQ(r.status, 200) << r.body.dump();
    }
    // Returns the display names in board order, with "-" for an entry whose name is null, since
    // reading null as a string would throw.
    std::vector<std::string> Names(const Reply& r) {
        std::vector<std::string> out;
        for (const auto& e : r.body["entries"])
            out.push_back(e["display_name"].is_null() ? "-" : e["display_name"].get<std::string>());
        return out;
    }
};

// Bob leads with 70. Alice and carol both have 50, but alice reached it two seconds earlier; if
// her repeated post at the end renewed her time, carol would move ahead of her.
TEST_P(LeaderboardTest, OrdersByValueThenWhoReachedItFirst) {
    Player a = Scorer("alice", 50);
    srv().clock.AdvanceMs(1000);
    Scorer("bob", 70);
    srv().clock.AdvanceMs(1000);
    Scorer("carol", 50);
    srv().clock.AdvanceMs(1000);
    Post(a, "PlayerScore", 50);  // posting the same value again keeps alice's earlier time
    Reply r = srv().Request("GET", "/v1/leaderboards/PlayerScore?start=0&max=10", a.ticket);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(Names(r), (std::vector<std::string>{"bob", "alice", "carol"}));
    EXPECT_EQ(r.body["entries"][0]["position"], 0);
    EXPECT_EQ(r.body["entries"][2]["position"], 2);
    EXPECT_EQ(r.body["entries"][1]["value"], 50);
    EXPECT_EQ(r.body["entries"][1]["player_id"], a.id);
    EXPECT_EQ(r.body["next_reset"], "2024-03-11T00:00:00Z");  // the Monday after the start
    // Positions count from the top of the board, not of the page: start=1 with max=1 returns alice
    // alone, still at position 1.
    Reply page = srv().Request("GET", "/v1/leaderboards/PlayerScore?start=1&max=1", a.ticket);
    EXPECT_EQ(Names(page), (std::vector<std::string>{"alice"}));
    EXPECT_EQ(page.body["entries"][0]["position"], 1);
}

// Alice reaches 2 after one second, bob after two, and alice posts 1 after three. Both bests are
// 2, so alice stays first only if the lower post touches neither her value nor her time.
TEST_P(LeaderboardTest, EachBoardKeepsTheBestOfThePeriodAndPlayerScoreCountsOnAll) {
    Player a = Scorer("alice", 1);  // first won level
    srv().clock.AdvanceMs(1000);
    Post(a, "PlayerScore", 2);  // second won level
    srv().clock.AdvanceMs(1000);
    Player b = Scorer("bob", 2);  // bob reaches 2 after alice
    srv().clock.AdvanceMs(1000);
    Post(a, "PlayerScore", 1);  // a lower value changes nothing, not even when alice reached 2
    // Only PlayerScore was posted, yet the same two entries must show on Daily and Monthly as
    // well.
    for (const char* board : {"PlayerScore", "Daily", "Monthly"}) {
        Reply r =
            srv().Request("GET", std::string("/v1/leaderboards/") + board + "/around-me?max=1", a.ticket);
        ASSERT_EQ(r.status, 200);
        // With max=1 the window is just the caller's own entry, so the value and position checked
        // next are alice's.
        ASSERT_EQ(r.body["entries"].size(), 1u) << board;
        EXPECT_EQ(r.body["entries"][0]["value"], 2) << board;
        EXPECT_EQ(r.body["entries"][0]["position"], 0) << board;
        Reply top = srv().Request("GET", std::string("/v1/leaderboards/") + board, b.ticket);
        EXPECT_EQ(Names(top), (std::vector<std::string>{"alice", "bob"})) << board;
    }
    // Other statistics count only on their own board.
    Post(b, "Daily", 9);
    // Bob's 9 puts him first on Daily, while on PlayerScore he stays second with his 2.
    EXPECT_EQ(Names(srv().Request("GET", "/v1/leaderboards/Daily", b.ticket)),
              (std::vector<std::string>{"bob", "alice"}));
    EXPECT_EQ(Names(srv().Request("GET", "/v1/leaderboards/PlayerScore", b.ticket)),
              (std::vector<std::string>{"alice", "bob"}));
    // AllTime receives nothing from either the PlayerScore or the Daily posts.
    EXPECT_TRUE(srv().Request("GET", "/v1/leaderboards/AllTime", b.ticket).body["entries"].empty());
}

TEST_P(LeaderboardTest, AroundMeAtTopMiddleAndBottom) {
    std::vector<Player> players;
    // Scores run 100, 90 and so on down to 40, so player0 is at position 0 and player6 at position
    // 6, with no ties.
    for (int i = 0; i < 7; ++i)
        players.push_back(Scorer("player" + std::to_string(i), 100 - i * 10));
    struct Case {
        int who;
        int max;
        std::vector<std::string> expect;
    };
    // The window centres on the caller and slides inward at the ends instead of shrinking: the
    // last player with max 3 gets positions 4 to 6. A max of 10 over seven entries returns them
    // all.
    const Case cases[] = {
        {0, 3, {"player0", "player1", "player2"}},
        {3, 3, {"player2", "player3", "player4"}},
        {6, 3, {"player4", "player5", "player6"}},
        {3, 1, {"player3"}},
        {6, 1, {"player6"}},
        {2, 10, {"player0", "player1", "player2", "player3", "player4", "player5", "player6"}},
    };
    for (const Case& c : cases) {
        Reply r = srv().Request("GET", "/v1/leaderboards/PlayerScore/around-me?max=" + std::to_string(c.max),
                                players[static_cast<size_t>(c.who)].ticket);
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(Names(r), c.expect) << "player" << c.who << " max " << c.max;
    }
    // A player without a score gets an empty list and status 200, not an error.
    Player outsider = srv().SignIn("dev-nobody");
    Reply none = srv().Request("GET", "/v1/leaderboards/PlayerScore/around-me?max=1", outsider.ticket);
    ASSERT_EQ(none.status, 200);
    EXPECT_TRUE(none.body["entries"].empty());
}

TEST_P(LeaderboardTest, AWriteAtTheResetSecondGoesToTheNewPeriod) {
    // 2024-03-04 23:59:59 then exactly midnight: the Daily board starts over, the weekly one does not.
    const int64_t midnight = DaysFromCivil(2024, 3, 5) * 86400;
    // The last second of 4 March: both scores below belong to that day's Daily period, and its
    // reset is one second away.
    srv().clock.SetSeconds(midnight - 1);
    Player a = Scorer("alice", 10, "Daily");
    Post(a, "PlayerScore", 10);
    Reply before = srv().Request("GET", "/v1/leaderboards/Daily", a.ticket);
    EXPECT_EQ(before.body["next_reset"], "2024-03-05T00:00:00Z");
    srv().clock.SetSeconds(midnight);
    Reply after = srv().Request("GET", "/v1/leaderboards/Daily", a.ticket);
    EXPECT_TRUE(after.body["entries"].empty());
    EXPECT_EQ(after.body["next_reset"], "2024-03-06T00:00:00Z");
    // The version numbers the board's periods, so crossing one reset raises it by exactly one.
    EXPECT_EQ(after.body["version"].get<int64_t>(), before.body["version"].get<int64_t>() + 1);
    Post(a, "Daily", 3);
    Reply now = srv().Request("GET", "/v1/leaderboards/Daily", a.ticket);
    // The lower score of 3 stands because the earlier 10 belongs to the closed period; a best
    // carried over would show 10.
    ASSERT_EQ(now.body["entries"].size(), 1u);
    EXPECT_EQ(now.body["entries"][0]["value"], 3);
    // The weekly period runs until Monday 11 March, so the 10 posted before midnight is still
    // there.
    EXPECT_EQ(srv().Request("GET", "/v1/leaderboards/PlayerScore", a.ticket).body["entries"].size(), 1u);
    // Monthly resets on the 1st.
    srv().clock.SetSeconds(DaysFromCivil(2024, 2, 29) * 86400 + 100);
    // The clock now stands 100 seconds into 29 February, the leap day of 2024, so the next month
    // begins the following midnight.
    EXPECT_EQ(srv().Request("GET", "/v1/leaderboards/Monthly", a.ticket).body["next_reset"],
              "2024-03-01T00:00:00Z");
}

TEST_P(LeaderboardTest, UnsetNamesAndBadQueries) {
    Player p = srv().SignIn("dev-x");
    Post(p, "PlayerScore", 5);
    Reply r = srv().Request("GET", "/v1/leaderboards/PlayerScore", p.ticket);
    // This player was never given a display name, and the entry says so with null rather than an
    // empty string.
    EXPECT_TRUE(r.body["entries"][0]["display_name"].is_null());
    EXPECT_EQ(srv().Request("GET", "/v1/leaderboards/Nope", p.ticket).status, 404);
    Reply forever = srv().Request("GET", "/v1/leaderboards/AllTime", p.ticket);
    EXPECT_TRUE(forever.body["next_reset"].is_null());
    // A board that does not reset has no next reset and stays at version 0.
    EXPECT_EQ(forever.body["version"], 0);
    EXPECT_EQ(srv().Request("GET", "/v1/leaderboards/PlayerScore?max=0", p.ticket).status, 400);
    EXPECT_EQ(srv().Request("GET", "/v1/leaderboards/PlayerScore?max=abc", p.ticket).status, 400);
    EXPECT_EQ(srv().Request("GET", "/v1/leaderboards/PlayerScore?start=-1", p.ticket).status, 400);
    EXPECT_EQ(srv()
                  .Request("POST", "/v1/statistics", p.ticket,
                           {{"statistics", json::array({{{"name", "Nope"}, {"value", 1}}})}})
                  .status,
              400);
    // The value must be a JSON number; the string "1" is refused rather than converted.
    EXPECT_EQ(srv()
                  .Request("POST", "/v1/statistics", p.ticket,
                           {{"statistics", json::array({{{"name", "Daily"}, {"value", "1"}}})}})
                  .status,
              400);
    EXPECT_EQ(srv().Request("POST", "/v1/statistics", p.ticket, {{"statistics", 3}}).status, 400);
}

PEBBLE_BOTH_STORES(LeaderboardTest);

}  // namespace
}  // namespace pebble::test
