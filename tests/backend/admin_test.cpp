#include <sstream>

#include "backend/cli/admin.h"
#include "backend/core/clock.h"
#include "backend/model/ledger.h"
#include "test_server.h"

namespace pebble::test {
namespace {

class AdminTest : public StoreTest {
  protected:
    int Admin(const std::vector<std::string>& positional, const std::map<std::string, std::string>& flags,
              std::string* out) {
        Settings s = srv().services().settings;
        std::ostringstream o, e;
        const int rc = RunAdmin(s, positional, flags, o, e);
        *out = o.str() + e.str();
        return rc;
    }
};

TEST_P(AdminTest, CreditsWithALedgerRowAndShowsThePlayer) {
    Player p = srv().SignIn("dev-1");
    Player friend_ = srv().SignIn("dev-2");
    srv().GrantWins(friend_.id, 1);  // a player who has won counts as an invite at once
    srv().Result(friend_, "RedeemReferral", {{"referralCode", p.id}});
    std::string out;
    EXPECT_EQ(Admin({"credit", p.id},
                    {{"currency", "PMO"}, {"amount", "12.5"}, {"reason", "support ticket 7"}}, &out),
              0)
        << out;
    EXPECT_EQ(srv().Balance(p.id, kPlumo), 1250);
    EXPECT_EQ(Admin({"credit", p.id}, {{"currency", "PT"}, {"amount", "-5"}, {"reason", "too much"}}, &out),
              1);
    EXPECT_NE(out.find("insufficient"), std::string::npos) << out;
    EXPECT_EQ(Admin({"credit", p.id}, {{"currency", "PT"}, {"amount", "40"}, {"reason", "seed"}}, &out), 0);
    EXPECT_EQ(Admin({"credit", p.id}, {{"currency", "XX"}, {"amount", "40"}, {"reason", "seed"}}, &out), 2);
    EXPECT_EQ(Admin({"credit", p.id}, {{"currency", "PT"}, {"amount", "4.5"}, {"reason", "seed"}}, &out), 2);
    EXPECT_EQ(Admin({"credit", "nobody"}, {{"currency", "PT"}, {"amount", "1"}, {"reason", "seed"}}, &out),
              1);
    srv().GrantWins(p.id, 77);
    srv().Request("POST", "/v1/statistics", p.ticket,
                  {{"statistics", nlohmann::json::array({{{"name", "Daily"}, {"value", 77}}})}});
    ASSERT_EQ(Admin({"player", p.id}, {}, &out), 0) << out;
    EXPECT_NE(out.find("PMO 12.5"), std::string::npos) << out;
    EXPECT_NE(out.find("PT 40"), std::string::npos) << out;
    EXPECT_NE(out.find("invites: 1"), std::string::npos) << out;
    EXPECT_NE(out.find("Daily period"), std::string::npos) << out;
    EXPECT_NE(out.find("admin: support ticket 7"), std::string::npos) << out;
}

TEST_P(AdminTest, SeedBoardFillsTheCurrentPeriodWithSyntheticPlayers) {
    std::string out;
    ASSERT_EQ(Admin({"seed-board", "Daily"}, {{"players", "120"}, {"seed", "5"}}, &out), 0) << out;
    EXPECT_NE(out.find("120 synthetic players added"), std::string::npos) << out;
    // A load test signs in as a seeded player and finds it on the board (of today: the command runs
    // on the real clock).
    srv().clock.SetSeconds(SystemClock().NowSeconds());
    Player p = srv().SignIn("seed-5-17");
    Reply r = srv().Request("GET", "/v1/leaderboards/Daily/around-me?max=3", p.ticket);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["entries"].size(), 3u);
    EXPECT_EQ(
        srv().Request("GET", "/v1/leaderboards/Daily?start=117&max=10", p.ticket).body["entries"].size(), 3u);
    const struct {
        std::vector<std::string> positional;
        std::map<std::string, std::string> flags;
        int rc;
    } refused[] = {
        {{"seed-board", "Nope"}, {{"players", "5"}}, 2},
        {{"seed-board", "Daily"}, {}, 2},
        {{"seed-board", "Daily"}, {{"players", "0"}}, 2},
        {{"seed-board", "Daily"}, {{"players", "-4"}}, 2},
        {{"seed-board", "Daily"}, {{"players", "10"}, {"seed", "x"}}, 2},
    };
    for (const auto& c : refused)
        EXPECT_EQ(Admin(c.positional, c.flags, &out), c.rc) << out;
}

PEBBLE_BOTH_STORES(AdminTest);

}  // namespace
}  // namespace pebble::test
