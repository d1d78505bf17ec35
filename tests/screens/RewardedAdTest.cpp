/*
 * Drives rewarded ads from request to payout on a sandbox ad network. A page asks for a kind of
 * reward, the kind waits in the "RewardCallback" setting while the ad runs, and the page that pays
 * it sets the key back to 0. Tests that need both the glue and a level call StartAds first, then
 * load the level, wait for AdReady, ask, and let FinishAd run the ad to its end. The other tests
 * cover the pause during an ad, the growing wait after failed loads and the single glue instance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/StoreManager.h"
#include "engine/Log.h"
#include "screens/ChestHandler.h"
#include "screens/Levelfailui.h"
#include "screens/ingameui.h"
#include "tests/screens/ScreensFixture.h"

namespace game::test {
namespace {

class RewardedAdTest : public ScreensFixture {};

// The default of -1 tells a key that was never stored from the 0 that a settled request leaves
// behind.
int Pending(platform::Prefs& prefs) {
    return prefs.GetInt("RewardCallback", -1);
}

TEST_F(RewardedAdTest, EachKindIsPaidOnceByItsPageAndClearsTheKey) {
    struct Row {
        const char* what;
        std::function<void(engine::World&)> ask;
        std::function<void()> check;
    };
    // The order of the rows matters: the kind expected in the settings is worked out from the
    // row's index, so the skip row at index 1 expects kRewardNone + 2.
    const Row rows[] = {
        {"coins from the fail page",
         [](engine::World& w) { w.FindObjectOfType<Levelfailui>(true)->call_videoreward(); },
         [this] {
             EXPECT_EQ(prefs().GetInt("totalCoins"), 1000);
             Run(3);
             EXPECT_EQ(prefs().GetInt("totalCoins"), 1000) << "paid once";
         }},
        {"skip from the in-game page",
         [](engine::World& w) { w.FindObjectOfType<ingameui>()->call_skiplvl(); },
         [this] {
             EXPECT_TRUE(Shown("LSkip_Page"));
             Run(2.1f);
             EXPECT_EQ(prefs().GetInt("Levels"), 1);
             EXPECT_EQ(prefs().GetInt("totalCoins"), 0);
         }},
        {"keys on the chest page",
         [](engine::World& w) {
             // The chest page has to be active before the search, which leaves out inactive
             // objects here; the fail page is found while hidden because its search passes true.
             UiHandler::_instance->Chest_Page->SetActive(true);
             w.FindObjectOfType<ChestHandler>()->WatchVideoToGetKeys();
         },
         [this] {
             EXPECT_EQ(world.FindObjectOfType<ChestHandler>()->views, 1);
             EXPECT_EQ(prefs().GetInt("totalCoins"), 0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Both the settings and the class-wide coin total are reset, or coins from one row would
        // show up in the next.
        prefs().DeleteAll();
        StoreManager::totalCoins = 0;
        // A glue that is still there is used again, because another StartAds would replace the ad
        // client underneath it.
        if (!HomeScreen::instance) {
            StartAds();
        }
        prefs().SetInt("Levels", 0);
        LoadLevel();
        RunUntil([&] { return AdReady(); }, 5);
        engine::LogCapture log;
        row.ask(world);
        // The kind is stored as soon as the ad is asked for, before any reward is earned.
        EXPECT_EQ(Pending(prefs()), HomeScreen::kRewardNone + (&row - rows) + 1);
        FinishAd();
        EXPECT_EQ(Pending(prefs()), 0);
        EXPECT_EQ(log.Count("Rewarded ad received reward"), 2);
        row.check();
    }
}

TEST_F(RewardedAdTest, AKindNoPageCanTakeStaysPending) {
    StartAds();
    // The Menu scene holds one plain object and no page, so nothing can take the skip and its
    // kind, 2, stays stored after the ad.
    ASSERT_TRUE(world.LoadSceneNow("Menu"));
    ASSERT_TRUE(HomeScreen::RequestRewarded(HomeScreen::kRewardSkipLevel));
    FinishAd();
    EXPECT_EQ(Pending(prefs()), 2);
    // The chest page's kind waits as well while the chest page is not shown.
    LoadLevel();
    RunUntil([&] { return AdReady(); }, 5);
    ASSERT_TRUE(HomeScreen::RequestRewarded(HomeScreen::kRewardKeys));
    FinishAd();
    EXPECT_EQ(Pending(prefs()), 3);
}

TEST_F(RewardedAdTest, ARequestWithNoAdShownPaysNothingLater) {
    StartAds();
    LoadLevel();
    platform::SetNetworkReachable(false);
    EXPECT_FALSE(HomeScreen::RequestRewarded(HomeScreen::kRewardCoins));
    EXPECT_EQ(Pending(prefs()), -1) << "nothing is stored for an ad that was not shown";
    platform::SetNetworkReachable(true);
    // Somebody else's ad (the lucky wheel asks without a kind) pays no coins for the old request.
    prefs().SetInt("RewardCallback", HomeScreen::kRewardCoins);
    // Showing the ad directly names no kind, so the coins kind left in the settings is dropped:
    // the key ends at 0 and the total stays 0.
    ASSERT_TRUE(HomeScreen::instance->ShowRewardedAd());
    FinishAd();
    EXPECT_EQ(prefs().GetInt("totalCoins"), 0);
    EXPECT_EQ(Pending(prefs()), 0);
}

TEST_F(RewardedAdTest, WithoutTheGlueAPageOnlyLogs) {
    LoadLevel();
    engine::LogCapture log;
    world.FindObjectOfType<ingameui>()->call_skiplvl();
    EXPECT_EQ(log.Count("call_skiplvl"), 1);
    EXPECT_FALSE(prefs().HasKey("RewardCallback"));
}

TEST_F(RewardedAdTest, GameIsPausedAndSilentWhileTheAdShows) {
    HomeScreen& glue = StartAds();
    ASSERT_TRUE(glue.ShowRewardedAd());
    RunUntil([&] { return AdShowing(); }, 1);
    // The wait ends as soon as the overlay shows; one more step lets the pause take effect before
    // it is checked.
    world.Step(0.02f);
    EXPECT_EQ(world.time().timeScale, 0);
    EXPECT_EQ(engine::AudioListener::volume, 0);
    const double gameTime = world.time().time;
    // Half a second is well inside the sandbox ad's one second, so the ad is still showing when
    // the clock is compared.
    Run(0.5f);
    EXPECT_EQ(world.time().time, gameTime) << "the game clock stands while the ad shows";
    FinishAd();
    EXPECT_EQ(world.time().timeScale, 1);
    EXPECT_EQ(engine::AudioListener::volume, 1);
}

TEST_F(RewardedAdTest, FailedLoadsBackOffTwoFourEightAndALoadResetsIt) {
    platform::SandboxAdSettings sandbox = Sandbox();
    // With nothing to fill, every load fails, and StartAds does not wait for a ready ad.
    sandbox.fillRate = 0;
    sandbox.loadDelaySeconds = 0.1;
    HomeScreen& glue = StartAds(sandbox);
    std::vector<double> failures;
    world.services().Get<platform::ads::AdClient>().rewarded.loadFailed.Add(
        [&](const std::string&, const platform::ads::ErrorInfo&) { failures.push_back(world.time().time); });
    RunUntil([&] { return failures.size() >= 4; }, 30);
    ASSERT_EQ(failures.size(), 4u);
    EXPECT_EQ(glue.rewardedRetryAttempt, 4);
    const double expected[] = {2, 4, 8};
    for (int i = 0; i < 3; ++i) {
        // The gap between two failures is the retry wait plus the load time: about 2.1 s for the
        // first, which leaves 2 once the 0.1 s load is taken off.
        EXPECT_NEAR(failures[i + 1] - failures[i] - sandbox.loadDelaySeconds, expected[i], 0.1) << i;
    }
    // A successful load starts the back-off again from 2 s.
    glue.OnRewardedAdLoadedEvent(glue.RewardedAdUnitId, {});
    EXPECT_EQ(glue.rewardedRetryAttempt, 0);
    RunUntil([&] { return failures.size() >= 6; }, 30);
    ASSERT_EQ(failures.size(), 6u);
    // Measured from the first failure after the reset, because the wait before that one may have
    // been set earlier.
    EXPECT_NEAR(failures[5] - failures[4] - sandbox.loadDelaySeconds, 2, 0.1);
}

TEST_F(RewardedAdTest, BackOffStopsGrowingAtSixtyFourSeconds) {
    HomeScreen& glue = StartAds();
    // Nine failures would already put plain doubling far beyond 64 s, so only the upper limit can
    // give the wait checked below: still pending at 63.9 s, gone at 64.1 s.
    glue.rewardedRetryAttempt = 9;
    engine::LogCapture log;
    glue.OnRewardedAdFailedEvent(glue.RewardedAdUnitId, {platform::ads::ErrorCode::NoFill, ""});
    EXPECT_EQ(log.Count("Rewarded ad failed to load with error code: NoFill"), 1);
    Run(63.9f);
    EXPECT_TRUE(glue.IsInvoking("LoadRewardedAd"));
    Run(0.2f);
    EXPECT_FALSE(glue.IsInvoking("LoadRewardedAd"));
}

TEST_F(RewardedAdTest, OnlyTheFirstGlueSurvives) {
    StartAds();
    HomeScreen* first = HomeScreen::instance.get();
    world.CreateObject("HomeScreen")->AddComponent<HomeScreen>();
    world.Step(0.02f);
    EXPECT_EQ(HomeScreen::instance.get(), first);
    EXPECT_EQ(world.FindObjectsOfType<HomeScreen>().size(), 1u);
}

}  // namespace
}  // namespace game::test
