/*
 * Checks referral codes by calling the server's functions as a client would: a player redeems a
 * friend's player id as the code, and 50 sats go to the redeeming player once that player has a
 * verified win. The fixture plays whole runs, opening one and sending a log built from the run id
 * and seed the server returned, so wins are judged from a log. Redeeming and winning are tried in
 * both orders and with several wins at once. The balance, the ledger sum and the friend's invited
 * count are read together to show that a single reward was paid.
 */
#include <future>

#include "backend/model/ledger.h"
#include "run_logs.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;
class ReferralTest : public StoreTest {
  protected:
    // Opens a run of level 1 and sends its log, won or lost; the verdict's data.
    json PlayLevelOne(const Player& p, bool win) {
        // Each call opens a run of its own and builds the log from that run's id and seed, so
        // calls for the same player can overlap without sharing a run.
        json opened = srv().Result(p, "openRun", {{"level", 1}})["data"];
        const std::string id = opened["run_id"];
        const auto seed = opened["seed"].get<uint32_t>();
        return srv().Result(
            p, "sendRun",
            {{"run_id", id}, {"log", win ? WonRunLog(1, id, seed) : IdleRunLog(1, id, seed)}})["data"];
    }
    int64_t Invited(const Player& p) {
        // The count arrives as text inside data; stoll throws if it isn't a number, which fails
        // the test.
        return std::stoll(srv().Result(p, "getInvited")["data"].get<std::string>());
    }
};

TEST_P(ReferralTest, RedeemingAFriendsCodeOnce) {
    Player owner = srv().SignIn("dev-owner");
    Player newbie = srv().SignIn("dev-new");
    struct Row {
        std::string code;
        bool ok;
        const char* message;
    };
    const Row rows[] = {
        {"no-such-player", false, "Invalid referral code"},
        {"", false, "Invalid referral code"},
        {newbie.id, false, "You cannot redeem your own referral code"},
        {owner.id, true, ""},  // recorded; paid with the first verified win
        {owner.id, false, "You have already redeemed a referral code"},
    };
    // The rows run in order for the same player and depend on it: the three refused codes must not
    // use up the one redemption, or the fourth row would fail, and the fifth is refused only
    // because the fourth was accepted.
    for (const Row& r : rows) {
        json a = srv().Result(newbie, "RedeemReferral", {{"referralCode", r.code}});
        EXPECT_EQ(a["type"], "RedeemReferral");
        EXPECT_EQ(a["success"], r.ok) << r.code << ": " << a.dump();
        EXPECT_EQ(a["errorDetails"], r.message) << r.code;
        EXPECT_TRUE(a["MyArray"].is_array());
        if (!r.ok) {
            EXPECT_EQ(a["data"], r.message);
        }
    }
    Reply inv = srv().Request("GET", "/v1/inventory", newbie.ticket);
    // Five attempts leave one item: the accepted one gave the badge, and neither the refusals nor
    // the repeat added another.
    ASSERT_EQ(inv.body["items"].size(), 1u);
    EXPECT_EQ(inv.body["items"][0]["item_id"], "referralBadge");
    // The owner's code has been used once; the owner can still redeem someone else's.
    Player third = srv().SignIn("dev-third");
    EXPECT_EQ(srv().Result(owner, "RedeemReferral", {{"referralCode", third.id}})["success"], true);
}

TEST_P(ReferralTest, TheRewardWaitsForTheNewPlayersFirstVerifiedWinAndIsPaidOnce) {
    Player owner = srv().SignIn("dev-owner");
    Player newbie = srv().SignIn("dev-new");
    json a = srv().Result(newbie, "RedeemReferral", {{"referralCode", owner.id}});
    EXPECT_EQ(a["success"], true);
    EXPECT_EQ(a["data"], "Referral code redeemed: 50 sats once you win your first level");
    EXPECT_EQ(srv().Balance(newbie.id, kSats), 0);
    // The friend's count stays at 0 too: an invitation counts when its reward is paid, not when
    // the code is redeemed.
    EXPECT_EQ(Invited(owner), 0);
    // A lost run pays nothing; the first won run pays the reward with its verdict, and no later one.
    EXPECT_EQ(PlayLevelOne(newbie, false)["won"], false);
    EXPECT_EQ(srv().Balance(newbie.id, kSats), 0);
    EXPECT_EQ(PlayLevelOne(newbie, true)["won"], true);
    EXPECT_EQ(srv().Balance(newbie.id, kSats), 50);
    EXPECT_EQ(Invited(owner), 1);
    EXPECT_EQ(PlayLevelOne(newbie, true)["won"], true);
    EXPECT_EQ(srv().Balance(newbie.id, kSats), 50);
    // The ledger is summed as well, so a second payment would show there even if the balance hid
    // it.
    EXPECT_EQ(srv().LedgerSum(newbie.id, kSats), 50);
    EXPECT_EQ(Invited(owner), 1);
    // The friend gains the count, while the sats go only to the player who redeemed.
    EXPECT_EQ(srv().Balance(owner.id, kSats), 0);

    // A player who has won already is paid at redeem.
    Player veteran = srv().SignIn("dev-veteran");
    EXPECT_EQ(PlayLevelOne(veteran, true)["won"], true);
    a = srv().Result(veteran, "RedeemReferral", {{"referralCode", owner.id}});
    EXPECT_EQ(a["data"], "Referral code redeemed: 50 sats");
    EXPECT_EQ(srv().Balance(veteran.id, kSats), 50);
    EXPECT_EQ(Invited(owner), 2);
}

TEST_P(ReferralTest, WinsJudgedAtOncePayTheRewardOnce) {
    Player owner = srv().SignIn("dev-owner");
    Player newbie = srv().SignIn("dev-new");
    ASSERT_EQ(srv().Result(newbie, "RedeemReferral", {{"referralCode", owner.id}})["success"], true);
    // Four threads each open and win a run for the same player, so several verdicts may find the
    // reward still waiting. Every run must be judged won, yet only one of them may pay.
    std::vector<std::future<json>> sends;
    for (int i = 0; i < 4; ++i)
        sends.push_back(std::async(std::launch::async, [&] { return PlayLevelOne(newbie, true); }));
    for (auto& f : sends)
        EXPECT_EQ(f.get()["won"], true);
    EXPECT_EQ(srv().Balance(newbie.id, kSats), 50);
    EXPECT_EQ(srv().LedgerSum(newbie.id, kSats), 50);
    EXPECT_EQ(Invited(owner), 1);
}

PEBBLE_BOTH_STORES(ReferralTest);

}  // namespace
}  // namespace pebble::test
