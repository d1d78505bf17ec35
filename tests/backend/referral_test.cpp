#include "backend/model/ledger.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;
class ReferralTest : public StoreTest {};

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
        {owner.id, true, ""},
        {owner.id, false, "You have already redeemed a referral code"},
    };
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
    EXPECT_EQ(srv().Balance(newbie.id, kSats), 50);
    Reply inv = srv().Request("GET", "/v1/inventory", newbie.ticket);
    ASSERT_EQ(inv.body["items"].size(), 1u);
    EXPECT_EQ(inv.body["items"][0]["item_id"], "referralBadge");
    EXPECT_EQ(inv.body["virtual_currency"]["PT"], 50);
    // The owner's code has been used once; the owner can still redeem someone else's.
    Player third = srv().SignIn("dev-third");
    EXPECT_EQ(srv().Result(owner, "RedeemReferral", {{"referralCode", third.id}})["success"], true);
}

PEBBLE_BOTH_STORES(ReferralTest);

}  // namespace
}  // namespace pebble::test
