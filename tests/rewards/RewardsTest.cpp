/*
 * Tests the toast messages, the loading bar and the reminder notifications by building small
 * scenes in code and reading the result from the scene, the log or the service. Components that
 * start working when they become active are put on an inactive object, given their fields, and
 * only then switched on. Services that live on a test's stack are provided to the world and
 * withdrawn before they go out of scope, because the fixture's world outlives them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/Log.h"
#include "platform/Notifications.h"
#include "platform/ads/AdClient.h"
#include "rewards/ImageFillController.h"
#include "rewards/NotificationManager.h"
#include "rewards/Toast.h"
#include "rewards/ToastUI.h"
#include "rewards/ToastUIController.h"
#include "screens/HomeScreen.h"
#include "tests/core/GameFixture.h"
#include "tests/platform/TempDir.h"

namespace game::test {
namespace {

class RewardsTest : public GameFixture {};

ToastUI* MakeMessage(engine::World& world, const std::string& name) {
    engine::SceneObject* box = world.CreateObject(name);
    auto* ui = box->AddComponent<ToastUI>();
    ui->_infoMessage = world.CreateObject("text", box)->AddComponent<engine::Text>();
    // The box starts hidden, so a box found active later must have been opened by the message
    // under test.
    box->SetActive(false);
    return ui;
}

TEST_F(RewardsTest, MessagesGoToTheStripOrThePopupByKind) {
    struct Row {
        int kind;
        bool strip;
        bool popup;
    };
    // Kind 0 opens the strip and 1 the popup. Any other kind, negative ones included, opens
    // neither, though the message is still logged.
    const Row rows[] = {{0, true, false}, {1, false, true}, {2, false, false}, {-1, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        engine::SceneObject* root = world.CreateObject("Toast");
        auto* controller = root->AddComponent<ToastUIController>();
        ToastUI* strip = MakeMessage(world, "strip");
        ToastUI* popup = MakeMessage(world, "popup");
        controller->toastUI = strip;
        controller->PopUpUI = popup;
        root->AddComponent<Toast>()->ToastUIController = controller;
        engine::LogCapture log;
        Toast::Instance->ShowAndroidToastMessage("Withdraw Success", row.kind);
        EXPECT_EQ(log.Count("Withdraw Success: " + std::to_string(row.kind)), 1);
        EXPECT_EQ(strip->object().activeSelf(), row.strip);
        EXPECT_EQ(popup->object().activeSelf(), row.popup);
        EXPECT_EQ(strip->infoMessage(), row.strip ? "Withdraw Success" : "");
        EXPECT_EQ(popup->infoMessage(), row.popup ? "Withdraw Success" : "");
        world.Destroy(root);
        world.Destroy(&strip->object());
        world.Destroy(&popup->object());
        // The message goes through the static Toast::Instance, so this row's objects are destroyed
        // and a step is run before the next row builds its own Toast.
        world.Step(0.02f);
    }
}

class FillTest : public RewardsTest {
  protected:
    ImageFillController* MakeBar(float target) {
        // The page is returned inactive with its fields set, and the bar starts when the test
        // activates it. Each completion adds one to afterLoading, which shows both a missing and a
        // repeated call.
        engine::SceneObject* page = world.CreateObject("LoadingBarPage");
        page->SetActive(false);
        auto* slider = world.CreateObject("bar", page)->AddComponent<engine::Slider>();
        auto* fill = page->AddComponent<ImageFillController>();
        fill->fillSlider = slider;
        fill->targetFillValue = target;
        fill->AfterLoading.Add([this] { ++afterLoading; });
        return fill;
    }
    int afterLoading = 0;
};

TEST_F(FillTest, DefaultBarFillsInTwoSecondsThenAsksForTheAppOpenAdOnce) {
    platform::SandboxAdSettings sandbox;
    sandbox.loadDelaySeconds = 0.1;
    platform::ads::AdClient ads(world, sandbox);
    world.services().Provide(ads);
    world.CreateObject("HomeScreen")->AddComponent<HomeScreen>();
    // The sandbox ad takes 0.1 s to load, so half a second leaves it ready before the bar starts.
    Run(0.5f);
    ASSERT_TRUE(ads.IsAppOpenAdReady(world.services().Get<platform::Settings>().appOpenAdUnitId));

    ImageFillController* fill = MakeBar(1);
    fill->object().SetActive(true);
    Run(1.0f);
    // One second of the two gives 0.5. The tolerance of 0.02 is 0.04 s of filling, which leaves
    // room for frame steps.
    EXPECT_NEAR(fill->fillSlider->value, 0.5f, 0.02f);
    EXPECT_EQ(afterLoading, 0);
    engine::LogCapture log;
    // The total is now 2.04 s, just past the end, so the fill must have stopped exactly at the
    // target.
    Run(1.04f);
    EXPECT_EQ(fill->fillSlider->value, 1);
    EXPECT_EQ(afterLoading, 1);
    EXPECT_EQ(log.Count("SHOW OPEN"), 1);
    // The overlay is checked one step after the ad was asked for.
    world.Step(0.02f);
    EXPECT_TRUE(ads.overlay().showing);
    EXPECT_EQ(ads.overlay().format, platform::ads::AdFormat::AppOpen);
    Run(2);
    EXPECT_EQ(afterLoading, 1);
    // A second showing runs the bar again from 0.
    fill->object().SetActive(false);
    // Going inactive and active again resets the slider at once, before any step, and the next
    // full run raises the count to 2.
    fill->object().SetActive(true);
    EXPECT_EQ(fill->fillSlider->value, 0);
    Run(2.1f);
    EXPECT_EQ(afterLoading, 2);
    world.services().Withdraw(ads);
}

// With a target of 0 the bar stays in its filling state: after 3 s, longer than a default fill,
// AfterLoading has not been called.
TEST_F(FillTest, ATargetOfZeroNeverCompletes) {
    ImageFillController* fill = MakeBar(0);
    fill->object().SetActive(true);
    Run(3);
    EXPECT_EQ(afterLoading, 0);
    EXPECT_TRUE(fill->isFilling);
}

TEST_F(RewardsTest, RemindersAreScheduledAsOneToNAndReplacedOnRestart) {
    testutil::TempDir dir;
    std::int64_t firstStart = 0;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Each run of the app reads the reminders kept by the last one.
        platform::Notifications service(platform::Notifications::FileIn(dir.Path()));
        world.services().Provide(service);
        // The clock is read on both sides of the activation, because the manager reads it
        // somewhere in between. A 24-hour reminder must then fall between before + 86400 and after
        // + 86400 seconds.
        const std::int64_t before = platform::UnixNow();
        engine::SceneObject* object = world.CreateObject("NotificationManager");
        // Name and reminders have to be in place before activation, which schedules them without a
        // step.
        object->SetActive(false);
        auto* m = object->AddComponent<NotificationManager>();
        m->_gameName = "Pebble Legion";
        m->_notifications = {{"Come back!", 24}, {"Chests are waiting", 48}};
        object->SetActive(true);
        const std::int64_t after = platform::UnixNow();
        ASSERT_EQ(service.channels().size(), 1u);
        const platform::NotificationChannel& channel = service.channels()[0];
        EXPECT_EQ(channel.id, "channel_id");
        EXPECT_EQ(channel.name, "Default Channel");
        EXPECT_EQ(channel.description, "Generic notifications");
        EXPECT_EQ(channel.importance, platform::NotificationImportance::High);
        std::vector<platform::ScheduledNotification> pending = service.pending();
        ASSERT_EQ(pending.size(), 2u) << "a restart replaces the reminders rather than adding to them";
        const int hours[] = {24, 48};
        const char* texts[] = {"Come back!", "Chests are waiting"};
        for (int i = 0; i < 2; ++i) {
            // Ids count from 1 in list order and are the same in both runs; the second run still
            // finds two pending reminders, not four.
            EXPECT_EQ(pending[i].id, i + 1);
            EXPECT_EQ(pending[i].channelId, "channel_id");
            EXPECT_EQ(pending[i].title, "Pebble Legion");
            EXPECT_EQ(pending[i].text, texts[i]);
            EXPECT_GE(pending[i].fireTime, before + hours[i] * 3600);
            EXPECT_LE(pending[i].fireTime, after + hours[i] * 3600);
        }
        if (run == 0) {
            firstStart = before;
        } else {
            EXPECT_GE(pending[0].fireTime, firstStart + 24 * 3600);
        }
        world.Destroy(object);
        world.Step(0.02f);
        // The service is local to this pass of the loop, so the world must let go of it before the
        // next pass makes another.
        world.services().Withdraw(service);
    }
}

TEST_F(RewardsTest, WithoutANotificationServiceNothingIsScheduled) {
    engine::LogCapture log;
    // The object is active, so the manager looks for the service while it is being added and the
    // log line is there without a step.
    world.CreateObject("NotificationManager")->AddComponent<NotificationManager>();
    EXPECT_TRUE(log.Contains("no notification service"));
}

}  // namespace
}  // namespace game::test
