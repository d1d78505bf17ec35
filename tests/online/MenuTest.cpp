#include "app/SandboxBrowser.h"
#include "engine/ClassSlot.h"
#include "engine/Modal.h"
#include "online/MainMenuLeaderboard.h"
#include "online/OnEnableScriptLeaderboard.h"
#include "online/ReferralCodeDemo.h"
#include "online/RunSender.h"
#include "platform/DateTime.h"
#include "platform/Device.h"
#include "platform/DeviceEvents.h"
#include "rewards/TimeCashOutMnager.h"
#include "rewards/TimeManger.h"
#include "rewards/ZBDLoginController.h"
#include "tests/online/OnlineFixture.h"

namespace online::test {
namespace {

using Menu = OnlineFixture;

// What a signed-in main menu leaves in the class-wide slots of the online and rewards components,
// and what a test sets of the device, goes back with the one reset a test makes between cases; the
// services were the world's, so the next world starts without them.
TEST_F(Menu, OneResetClearsEverySlotTheMenuFilled) {
    SignedIn();
    PlayfabGameController::EarnSatBool = true;
    MyLeaderboardManager::utcNow = [] { return int64_t{1}; };
    RunSender::pendingDir = dir_ / "runs";
    platform::SetNetworkReachable(false);
    platform::SetDeviceClock([] { return int64_t{0}; });
    ASSERT_TRUE(PlayfabGameController::Instance);
    ASSERT_TRUE(fetchBalance::instance);
    ASSERT_TRUE(TimeManger::sharedInstance);
    ASSERT_TRUE(ZBDLoginController::instance);

    engine::ResetClassSlots();

    EXPECT_FALSE(PlayfabGameController::Instance);
    EXPECT_FALSE(PlayfabGameController::EarnSatBool);
    EXPECT_FALSE(MyLeaderboardManager::utcNow);
    EXPECT_FALSE(MyLeaderboardManager::instance);
    EXPECT_FALSE(fetchBalance::instance);
    EXPECT_FALSE(TimeManger::sharedInstance);
    EXPECT_FALSE(TimeCashOutMnager::instance);
    EXPECT_FALSE(ZBDLoginController::instance);
    EXPECT_FALSE(RunSender::Instance);
    EXPECT_TRUE(RunSender::pendingDir.empty());
    EXPECT_TRUE(platform::IsNetworkReachable());
    EXPECT_GT(platform::LocalNow().Year(), 1970) << "the device clock is the system's again";

    engine::World next;
    EXPECT_EQ(next.services().Find<platform::Prefs>(), nullptr);
    EXPECT_EQ(next.services().Find<platform::BackendClient>(), nullptr);
    EXPECT_EQ(next.services().Find<platform::HttpClient>(), nullptr);
}

TEST_F(Menu, AFriendsCodeIsRedeemedOnceAndARefusalShowsTheServersReason) {
    // The friend: another device whose account id is the code.
    platform::BackendClient friendClient(*http_, server_->address(), "pebble-dev");
    std::string code;
    friendClient.LoginWithCustomId(platform::NewDeviceId(), true, {}, {},
                                   [&](const platform::LoginResult& r) { code = r.playerId; }, {});
    ASSERT_TRUE(StepUntil([&] { return !code.empty(); }));

    PlayfabGameController& c = SignedIn();
    GrantWin(client_->playerId(), 1);  // a player who has won is paid the reward at once
    ReferralCodeDemo& referral = *c.GetComponent<ReferralCodeDemo>();
    c.ReferralPanel->SetActive(true);
    ASSERT_TRUE(referral.redeemGroup->activeSelf());
    EXPECT_TRUE(referral.redeem->interactable);
    EXPECT_EQ(referral.myReferralCode->text, client_->playerId());

    referral.inputReferralCode->SetText("no-such-code");
    referral.OnRedeemClicked();
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(referral.errorMsg->text.empty()) << "a refused code shows the server's reason";
    EXPECT_TRUE(referral.redeemGroup->activeSelf());

    referral.inputReferralCode->SetText(code);
    calls_.clear();
    referral.OnRedeemClicked();
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(referral.redeemGroup->activeSelf());
    EXPECT_FALSE(c.ReferralPanel->activeSelf());
    EXPECT_TRUE(referral.redeemedReferralPanel->activeSelf());
    // Drawn, not only active: the confirmation is no child of the panel the redeem hides, and it is
    // the modal panel on top.
    const engine::Text* line = world.FindIncludingInactive("RedeemedLine")->GetComponent<engine::Text>();
    EXPECT_TRUE(line->isActiveAndEnabled());
    EXPECT_TRUE(engine::IsDrawn(*line, engine::TopModal(world)));
    EXPECT_EQ(line->text.rfind("Referral code redeemed: ", 0), 0u) << "the server's words: " << line->text;
    EXPECT_NE(Last("getPoints"), nullptr) << "the reward is read back";
    EXPECT_GT(c.Totalsats, 0);
    StepSeconds(3.1);
    EXPECT_EQ(referral.errorMsg->text, "") << "the message line clears after 3 s";

    // The next start finds the badge: the group stays closed.
    referral.inventory.clear();
    referral.wasReferralBageFound = false;
    referral.GetInventory();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(referral.wasReferralBageFound);
    EXPECT_FALSE(referral.redeemGroup->activeSelf());
}

TEST_F(Menu, TheCopiedInviteNamesTheCodeAndTheStoreAddress) {
    PlayfabGameController& c = SignedIn();
    ReferralCodeDemo& referral = *c.GetComponent<ReferralCodeDemo>();
    referral.CopyToClipBoard();
    const std::string text = platform::GetClipboard();
    EXPECT_EQ(text.rfind("Install Pebble Legion now and earn 50 satoshi!", 0), 0u);
    EXPECT_NE(text.find("\nReferral code: " + client_->playerId() + "\n"), std::string::npos);
    EXPECT_NE(text.find("/store/apps/details?id=com.pebblelegion.game\nComing Soon on iOS"),
              std::string::npos);
}

TEST_F(Menu, TheStripShowsTheNameOnceKnownAndTheTimerButtonWithIt) {
    PlayfabGameController& c = SignedIn();
    MainMenuLeaderboard& strip = *world.FindObjectOfType<MainMenuLeaderboard>();
    fetchBalance& header = *fetchBalance::instance;
    StepSeconds(1);
    EXPECT_EQ(strip.userProfileName->text, "Player") << "no stored name: the scene's text stays";
    EXPECT_FALSE(header.LeaderboardTimerBtn->activeSelf());
    c.SetPlayerDisplayName("Strip1");
    ASSERT_TRUE(Settle());
    StepSeconds(0.2);
    EXPECT_EQ(strip.userProfileName->text, "Strip1");
    EXPECT_TRUE(header.LeaderboardTimerBtn->activeSelf());
    EXPECT_FALSE(strip.IsInvoking("CheckName")) << "the name is filled once";
    strip.object().SetActive(false);
    EXPECT_FALSE(header.LeaderboardTimerBtn->activeSelf()) << "hidden with the strip";
}

TEST_F(Menu, PanelButtonsOpenTheirPanels) {
    PlayfabGameController& c = SignedIn();
    fetchBalance& header = *fetchBalance::instance;
    struct Row {
        void (fetchBalance::*press)();
        engine::Ref<engine::SceneObject> PlayfabGameController::*panel;
    };
    for (const Row& row : {Row{&fetchBalance::LuckyPanel, &PlayfabGameController::LuckyWheelPanel},
                           Row{&fetchBalance::SharePanel, &PlayfabGameController::SharePanel},
                           Row{&fetchBalance::LeaderboardPanel, &PlayfabGameController::LeaderboardPanel},
                           Row{&fetchBalance::PlumoInfoPanel, &PlayfabGameController::PlumoInfoPanel},
                           Row{&fetchBalance::OpenReferrelPanel, &PlayfabGameController::ReferPanel},
                           Row{&fetchBalance::FollowAndWinPanel, &PlayfabGameController::FollowAndWinPanel},
                           Row{&fetchBalance::RedeemPanel, &PlayfabGameController::parentPanel}}) {
        engine::SceneObject& panel = *(c.*row.panel);
        panel.SetActive(false);
        (header.*row.press)();
        EXPECT_TRUE(panel.activeSelf()) << panel.name();
    }
    EXPECT_TRUE(c.connectionPanel->activeSelf());
    EXPECT_FALSE(c.withdrawPanel->activeSelf());
    EXPECT_FALSE(c.messagePanel->activeSelf());
}

TEST_F(Menu, TheTournamentButtonsOpenThePanelUnlessTheTutorialShows) {
    PlayfabGameController& c = SignedIn();
    auto press = [&](const std::string& name) {
        world.Find(name)->GetComponent<engine::Button>()->Click();
        EXPECT_TRUE(Settle());
    };
    world.services().Get<platform::Prefs>().SetInt("TutorailData", 1);
    press("ProfileTournament");
    EXPECT_FALSE(c.go_leaderboard->activeSelf()) << "the tutorial shows instead";
    EXPECT_TRUE(MyLeaderboardManager::instance->leaderboardTutorial->activeSelf());
    press("TournamentButton");
    EXPECT_TRUE(c.go_leaderboard->activeSelf());
    EXPECT_TRUE(c.go_leaderboard->Child(1)->activeSelf()) << "no PMO: the low-balance view";
    world.Find("TournamentClose")->GetComponent<engine::Button>()->Click();
    EXPECT_FALSE(c.go_leaderboard->activeSelf());
    EXPECT_TRUE(c.go_leaderboard->Child(0)->activeSelf()) << "closing puts the default view back";
    EXPECT_FALSE(c.go_leaderboard->Child(1)->activeSelf());
}

TEST_F(Menu, TheTutorialOpensOnceAtTheFourthSecond) {
    ASSERT_TRUE(world.LoadSceneNow("MainMenu"));
    MyLeaderboardManager& mine = *MyLeaderboardManager::instance;
    StepSeconds(3.9);
    EXPECT_FALSE(mine.leaderboardTutorial->activeSelf());
    StepSeconds(0.2);
    EXPECT_TRUE(mine.leaderboardTutorial->activeSelf());
    EXPECT_EQ(world.services().Get<platform::Prefs>().GetInt("TutorailData"), 1);
    mine.leaderboardTutorial->SetActive(false);
    mine.Tutorial();
    EXPECT_FALSE(mine.leaderboardTutorial->activeSelf()) << "only while the counter is 0";
    EXPECT_EQ(world.services().Get<platform::Prefs>().GetInt("TutorailData"), 1);
}

TEST_F(Menu, OnEnableScriptRunsItsActionsWhenShownAndHidden) {
    engine::SceneObject* panel = world.CreateObject("Panel");
    panel->SetActive(false);
    auto* script = panel->AddComponent<OnEnableScriptLeaderboard>();
    script->DelayTime = 0.5f;
    int shown = 0, hidden = 0;
    script->InvokeFunc.Add([&] { ++shown; });
    script->InvokeDisFunc.Add([&] { ++hidden; });
    panel->SetActive(true);
    StepSeconds(0.3);
    EXPECT_EQ(shown, 0);
    StepSeconds(0.3);
    EXPECT_EQ(shown, 1);
    panel->SetActive(false);
    EXPECT_EQ(hidden, 1);
}

}  // namespace
}  // namespace online::test

namespace online::test {
namespace {

// The first start opens four panels (earn, name, referral, the tournament tutorial); they show one
// at a time, the name dialog first, each taking its turn as the one before closes.
TEST_F(Menu, TheFirstStartShowsOnePanelAtATimeTheNameFirst) {
    PlayfabGameController& c = SignedIn();
    StepSeconds(1.5);  // past the tutorial's fourth second
    auto top = [&] {
        engine::ModalPanel* m = engine::TopModal(world);
        return m ? m->object().name() : std::string();
    };
    EXPECT_TRUE(c.EarnSatPanel->activeSelf());
    EXPECT_TRUE(MyLeaderboardManager::instance->leaderboardTutorial->activeSelf());
    ASSERT_EQ(top(), "UserNamePanel");

    c.UserNameField->SetText("Pebbler");
    c.SetName();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(top(), "ReferralPanel") << "the referral entry comes after the name";
    engine::TopModal(world)->object().SetActive(false);
    EXPECT_EQ(top(), "EarnSatPanel");
    engine::TopModal(world)->object().SetActive(false);
    EXPECT_EQ(top(), "LeaderboardTutorial");
    engine::TopModal(world)->object().SetActive(false);
    EXPECT_EQ(top(), "");
}

}  // namespace
}  // namespace online::test

namespace online::test {
namespace {

// The tutorial and the tournament panel live on the surviving board manager; leaving the menu hides
// them, so neither covers the level.
TEST_F(Menu, TheMenusPanelsOnSurvivingObjectsStayInTheMenu) {
    PlayfabGameController& c = SignedIn();
    StepSeconds(1.5);
    ASSERT_TRUE(MyLeaderboardManager::instance->leaderboardTutorial->activeSelf());
    c.go_leaderboard->SetActive(true);
    ASSERT_TRUE(world.LoadSceneNow("GamePlay"));
    EXPECT_FALSE(MyLeaderboardManager::instance->leaderboardTutorial->activeSelf());
    EXPECT_FALSE(c.go_leaderboard->activeSelf());
}

}  // namespace
}  // namespace online::test

namespace online::test {
namespace {

// The account linked from the withdraw page shows there, in the menu the link was made from (whose
// controller is created only once the menu is built).
TEST_F(Menu, TheWithdrawPageShowsTheAccountLinkedFromIt) {
    SignedIn();
    ZBDLoginController* login = ZBDLoginController::instance.get();
    ASSERT_NE(login, nullptr);
    login->baseUrl = server_->address() + "/sandbox/zbd/";
    login->clientId = "pebble-sandbox-client";
    std::string opened;
    platform::SetUrlOpener([&](const std::string& url) {
        opened = url;
        return true;
    });
    login->StartLogin();
    platform::SetUrlOpener(nullptr);
    std::string error;
    const std::optional<std::string> back = app::ApproveSandboxLogin(opened, &error);
    ASSERT_TRUE(back) << error;
    // Back into the game as the browser's redirect comes.
    platform::DeviceEvents& events = services.device();
    events.AttachTo(&world);
    events.DeliverDeepLink(*back);
    const bool linked = StepUntil([&] { return login->LoggedIn; });
    events.AttachTo(nullptr);
    events.Reset();
    ASSERT_TRUE(linked);
    ASSERT_FALSE(login->zbdTag.empty());

    const engine::Text* tag = world.FindIncludingInactive("ZbdGamerTag")->GetComponent<engine::Text>();
    const engine::Text* email = world.FindIncludingInactive("ZbdEmail")->GetComponent<engine::Text>();
    EXPECT_EQ(tag->text, login->zbdTag);
    EXPECT_EQ(email->text, login->zbdEmail);
}

}  // namespace
}  // namespace online::test

namespace online::test {
namespace {

// The sign-in asks "hasDayPassed" while the withdraw page and its cash-out lock are not made yet, so
// a lock kept from an earlier run counted a whole day again; opening the page asks once more, when
// the lock is there to keep to the server's day.
TEST_F(Menu, OpeningTheWithdrawPageAsksTheServerWhenItsDayEnds) {
    SignedIn();
    calls_.clear();
    world.FindIncludingInactive("WithdrawButton")->GetComponent<engine::Button>()->Click();
    world.FindIncludingInactive("ConnectionNext")->GetComponent<engine::Button>()->Click();
    ASSERT_TRUE(Settle());
    ASSERT_NE(Last("hasDayPassed"), nullptr);
    EXPECT_TRUE(TimeCashOutMnager::instance) << "the lock the answer is for";
}

}  // namespace
}  // namespace online::test
