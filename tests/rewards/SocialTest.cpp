/*
 * Covers sharing, invite milestones, follow links, promo tiles and the account record. Opened
 * addresses are caught by the fixture, and leaving for the browser is played by sending focus
 * events. Tests that involve sats or invites run against LocalBackend and compare the server's
 * balance with what the client shows and keeps in its preferences. The server's answer decides: a
 * follow link is marked as granted only after the server has credited it.
 */
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "platform/Device.h"
#include "platform/DeviceEvents.h"
#include "platform/Share.h"
#include "rewards/FireBaseDatabaseController.h"
#include "rewards/OpenUrl.h"
#include "rewards/PromoApp.h"
#include "rewards/ShareManager.h"
#include "rewards/ZBDLoginController.h"
#include "tests/core/GameFixture.h"
#include "tests/rewards/LocalBackend.h"

namespace rewards::test {
namespace {

constexpr const char* kStore = "https://play.google.com/store/apps/details?id=com.pebblelegion.game";

class SocialTest : public game::test::GameFixture {
  protected:
    SocialTest() {
        // Returning true stands for a browser that opened; the address is kept for the test to
        // compare.
        platform::SetUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    OpenUrl* MakeLink(const std::string& url, bool rewarding) {
        // The scope holds back the link's start-up until it closes, when url and checkImage are
        // set. That is why a link granted earlier already shows its check when this returns,
        // although the check was just switched off.
        engine::World::BuildScope scope(world);
        engine::SceneObject* row = world.CreateObject("Follow");
        auto* link = row->AddComponent<OpenUrl>();
        link->url = url;
        link->isRewarding = rewarding;
        engine::SceneObject* check = world.CreateObject("Check", row);
        check->SetActive(false);
        link->checkImage = check;
        return link;
    }
    // The player goes to the browser and comes back.
    void AwayAndBack(LocalBackend& backend) {
        // The link reacts to both focus events, so one trip can log two lines. The step and Settle
        // then let a reward request be sent and answered before the test looks at the balance.
        world.services().Get<platform::DeviceEvents>().DeliverFocus(false);
        world.services().Get<platform::DeviceEvents>().DeliverFocus(true);
        world.Step(0.02f);
        backend.Settle();
    }
    std::vector<std::string> opened;
};

TEST_F(SocialTest, ShareTextsAreExactAndGoToTheClipboard) {
    EXPECT_EQ(ShareManager::StorePage(world), kStore);
    // The two referral texts differ: this one says sats and has a space before the last line
    // break, the clipboard one says satoshi and has no space. A shared template would break one of
    // them.
    EXPECT_EQ(
        ShareManager::ReferralShareText("Pebble Legion", "A1B2", kStore),
        std::string("Install Pebble Legion now and earn 50 sats! Use my referral code on sign up and claim "
                    "reward.\nReferral code: A1B2\nAvailable now on Android: ") +
            kStore + " \nComing Soon on iOS");
    EXPECT_EQ(
        ShareManager::ReferralClipboardText("A1B2", kStore),
        std::string("Install Pebble Legion now and earn 50 satoshi! Use my referral code on sign up and "
                    "claim reward.\nReferral code: A1B2\nAvailable now on Android: ") +
            kStore + "\nComing Soon on iOS");
    auto* share = world.CreateObject("Share")->AddComponent<ShareManager>();
    engine::LogCapture log;
    share->ShareBtn();
    EXPECT_EQ(platform::GetClipboard(), std::string("Hello, This is Pebble Legion\n\n") + kStore);
    EXPECT_EQ(log.Count(platform::kSharedToClipboard), 1);
    share->ShareCode();  // not signed in: an empty code
    EXPECT_EQ(platform::GetClipboard(), ShareManager::ReferralShareText("Pebble Legion", "", kStore));
}

TEST_F(SocialTest, MilestonesOpenAsFriendsAreInvited) {
    auto* share = world.CreateObject("Invites")->AddComponent<ShareManager>();
    share->TotalInvitedTxt = world.CreateObject("Total")->AddComponent<engine::Text>();
    std::vector<engine::SceneObject*> locks;
    // Locks and RewardSats are matched by index, so both are filled in the same pass.
    for (int32_t need : {1, 5, 10}) {
        locks.push_back(world.CreateObject("Lock"));
        share->Locks.emplace_back(locks.back());
        share->RewardSats.push_back(need);
    }
    struct Row {
        int32_t invited;  // -1: the key is absent
        std::array<bool, 3> locked;
    };
    // The rows share one set of preferences and nothing deletes the key, so the row with the key
    // absent has to come first. A lock opens when the count reaches its number: 5 invited opens 1
    // and 5 and leaves 10 locked.
    const Row rows[] = {{-1, {true, true, true}},
                        {1, {false, true, true}},
                        {5, {false, false, true}},
                        {10, {false, false, false}}};
    for (const Row& r : rows) {
        if (r.invited >= 0) {
            prefs().SetInt("TotalInvited", r.invited);
        }
        share->UpdateStatus();
        // An absent key is shown as 0, hence the max for the row with -1.
        EXPECT_EQ(share->TotalInvitedTxt->text, std::to_string(std::max(r.invited, 0)));
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(locks[i]->activeSelf(), r.locked[i]) << r.invited << " " << i;
        }
    }
}

// "TotalInvited" is read from the server: the players who redeemed this player's code.
TEST_F(SocialTest, TheInvitedCountComesFromTheServer) {
    LocalBackend backend(world);
    // The player id that SignIn returns doubles as the referral code the friends redeem.
    const std::string inviter = backend.SignIn("device-inviter");
    // Two friends have won a level, a third has not: an invite counts once its reward is paid.
    for (const char* friendDevice : {"device-friend-1", "device-friend-2", "device-friend-3"}) {
        // Each SignIn makes the friend the current player, so the RedeemReferral call below is
        // made in that friend's name. The win is recorded before redeeming.
        const std::string friendId = backend.SignIn(friendDevice);
        if (std::string(friendDevice) != "device-friend-3") {
            backend.GrantWin(friendId);
        }
        backend.Call("RedeemReferral", {{"referralCode", inviter}});
    }
    // Signing in with the first device id again returns to the inviter's account, whose count
    // FetchInvited is to read.
    backend.SignIn("device-inviter");
    auto* share = world.CreateObject("Invites")->AddComponent<ShareManager>();
    share->TotalInvitedTxt = world.CreateObject("Total")->AddComponent<engine::Text>();
    engine::SceneObject* lock1 = world.CreateObject("Lock1");
    engine::SceneObject* lock5 = world.CreateObject("Lock5");
    share->Locks = {engine::Ref<engine::SceneObject>(lock1), engine::Ref<engine::SceneObject>(lock5)};
    share->RewardSats = {1, 5};
    share->FetchInvited();
    ASSERT_TRUE(backend.Settle());
    // Three friends redeemed the code but two had won, so the count is 2: enough for the milestone
    // at 1, short of the one at 5.
    EXPECT_EQ(prefs().GetInt("TotalInvited"), 2);
    EXPECT_EQ(share->TotalInvitedTxt->text, "2");
    EXPECT_FALSE(lock1->activeSelf()) << "one friend: the first milestone opens";
    EXPECT_TRUE(lock5->activeSelf());
}

TEST_F(SocialTest, AFollowLinkPaysOnceWhenTheServerHasCreditedIt) {
    LocalBackend backend(world);
    backend.SignIn("device-follow");
    engine::LogCapture log;
    OpenUrl* link = MakeLink("https://x.com/pebblelegion", true);
    AwayAndBack(backend);
    EXPECT_EQ(backend.Sats(), 0);  // not visiting yet: a focus change pays nothing

    link->VisitUrl();
    EXPECT_EQ(opened, std::vector<std::string>{"https://x.com/pebblelegion"});
    AwayAndBack(backend);
    EXPECT_EQ(backend.Sats(), 10);
    EXPECT_EQ(log.Count("Share Reward: Granted"), 1);
    // The link's own address is the preference key, which is how another OpenUrl with the same
    // address knows it has been granted.
    EXPECT_EQ(prefs().GetInt("https://x.com/pebblelegion"), 1);
    EXPECT_TRUE(link->checkImage->activeSelf());

    AwayAndBack(backend);
    EXPECT_EQ(backend.Sats(), 10);
    EXPECT_EQ(log.Count("Share Reward: Already Granted"), 2);  // one per focus change

    // A second visit of the same link, on a new screen: shown as granted, nothing paid.
    OpenUrl* again = MakeLink("https://x.com/pebblelegion", true);
    EXPECT_TRUE(again->checkImage->activeSelf());
    // Visiting a granted link again must not send a second claim that pays, so the balance stays
    // at 10.
    again->VisitUrl();
    AwayAndBack(backend);
    EXPECT_EQ(backend.Sats(), 10);

    // A link that does not reward only opens.
    OpenUrl* plain = MakeLink("https://example.com/news", false);
    plain->VisitUrl();
    AwayAndBack(backend);
    EXPECT_EQ(backend.Sats(), 10);
    // The key stays unset for a plain link, so it is never taken for a granted one.
    EXPECT_EQ(prefs().GetInt("https://example.com/news"), 0);
}

TEST_F(SocialTest, ARefusedFollowRewardStaysToBeTriedAgain) {
    LocalBackend backend(world);
    backend.SignIn("device-follow-2");
    // The server pays as many follows as it has links (three by default).
    for (int i = 0; i < 3; ++i) {
        // These calls go straight to the server and use up all three follow rewards, 30 sats in
        // total, without touching the preferences. The link made below therefore still takes
        // itself for ungranted and asks.
        backend.Call("UpdateBalance", {{"amount", 10}, {"type", "Follow"}, {"symbol", "BTC"}});
    }
    ASSERT_EQ(backend.Sats(), 30);
    engine::LogCapture log;
    OpenUrl* link = MakeLink("https://www.youtube.com/@pebblelegion", true);
    link->VisitUrl();
    AwayAndBack(backend);
    EXPECT_EQ(backend.Sats(), 30);
    EXPECT_EQ(log.Count("Share Reward: Granted"), 0);
    EXPECT_TRUE(log.Contains("Share Reward: not granted: every follow reward has been granted"));
    // After a refusal the link stays ungranted and its check hidden, so a later visit can ask
    // again. The server's reason is kept in lastOutcome.
    EXPECT_FALSE(link->granted());
    EXPECT_FALSE(link->checkImage->activeSelf());
    EXPECT_EQ(link->lastOutcome(), "refused: every follow reward has been granted");
}

TEST_F(SocialTest, PromoTilesOpenTheirLinkAndTheAccountRecordIsBuilt) {
    engine::SceneObject* tile = world.CreateObject("Promo");
    auto* button = tile->AddComponent<engine::Button>();
    auto* promo = tile->AddComponent<PromoApp>();
    promo->_image = world.CreateObject("Picture", tile)->AddComponent<engine::Image>();
    promo->Setup("other-game", "https://example.com/other-game");
    EXPECT_EQ(promo->_image->sprite, "other-game");
    // The click goes through the Button on the same object, which shows that the promo connected
    // itself to it and uses the address given to Setup.
    button->Click();
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/other-game"});

    // The static instance may still be set from an earlier test in this process, so it is cleared
    // before this test's controller is made.
    ZBDLoginController::instance.Reset();
    auto* z = world.CreateObject("ZBD")->AddComponent<ZBDLoginController>();
    z->zbdTag = "tag";
    z->zbdEmail = "e@x";
    auto* db = world.CreateObject("DB")->AddComponent<FireBaseDatabaseController>();
    world.Step(0.02f);
    ASSERT_EQ(FireBaseDatabaseController::instance.get(), db);
    // The record takes its tag and email from the login controller's instance, so the values set
    // above must come back in lastUser.
    db->PostToDatabase();
    EXPECT_EQ(db->lastUser.GamerTag, "tag");
    EXPECT_EQ(db->lastUser.Email, "e@x");
}

}  // namespace
}  // namespace rewards::test
