#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>

#include "engine/Log.h"
#include "platform/DateTime.h"
#include "rewards/DayChecker.h"
#include "rewards/TimeCashOutMnager.h"
#include "rewards/TimeManger.h"
#include "tests/core/GameFixture.h"
#include "tests/rewards/LocalBackend.h"

namespace rewards::test {
namespace {

constexpr int64_t kHourMs = 3600 * 1000;

int64_t UnixMs(int y, int mo, int d, int h, int mi, int s) {
    const platform::DateTime t = *platform::DateTime::FromCivil(y, mo, d, h, mi, s);
    const platform::DateTime epoch = *platform::DateTime::FromCivil(1970, 1, 1);
    return (t - epoch).micros / 1000;
}

// The world-time service and the time script are the real server's, on a clock the test moves;
// the device clock and the frame clock are the test's too. The zone is fixed to UTC.
class TimeTest : public game::test::GameFixture {
  protected:
    TimeTest() {
        if (const char* tz = getenv("TZ")) {
            savedTz_ = tz;
        }
        setenv("TZ", "UTC", 1);
        tzset();
        platform::SetDeviceClock([this] { return deviceMs * 1000; });
    }
    ~TimeTest() override {
        if (savedTz_) {
            setenv("TZ", savedTz_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    TimeManger* MakeClock() {
        auto* t = world.CreateObject("TimeManger")->AddComponent<TimeManger>();
        t->serverTimeEndpoint = backend.address() + "/api/ip";
        t->_url = backend.address() + "/timemanager.php";
        return t;
    }
    // A withdraw screen: the button, its label and fill, and the lock of `duration`.
    struct Screen {
        TimeCashOutMnager* lock;
        engine::Button* button;
        engine::Text* label;
        engine::Image* fill;
    };
    Screen MakeLock(int h, int m, int s) {
        engine::SceneObject* o = world.CreateObject("WithdrawPanel");
        Screen sc{nullptr, world.CreateObject("Button", o)->AddComponent<engine::Button>(),
                  world.CreateObject("Label", o)->AddComponent<engine::Text>(),
                  world.CreateObject("Fill", o)->AddComponent<engine::Image>()};
        sc.lock = o->AddComponent<TimeCashOutMnager>();
        sc.lock->timerButton = sc.button;
        sc.lock->timeLabel = sc.label;
        sc.lock->_progress = sc.fill;
        sc.lock->hours = h;
        sc.lock->minutes = m;
        sc.lock->seconds = s;
        sc.lock->DataName = "LockTime";
        sc.lock->DataName_2 = "LockDay";
        return sc;
    }
    // Runs frames until the lock's time check is over (the network answers meanwhile).
    void Checked(const Screen& sc) {
        world.Step(0.02f);
        ASSERT_TRUE(backend.StepUntil([&] { return sc.label->text != "Checking the time"; }));
        backend.Settle();
    }
    void Restart(Screen& sc) {
        world.Destroy(&sc.lock->object());
        world.Step(0.02f);
        TimeCashOutMnager::instance.Reset();
    }

    LocalBackend backend{world};
    int64_t deviceMs = kStartMs;
    std::optional<std::string> savedTz_;
};

TEST_F(TimeTest, TheClockKeepsTheWorldTimeAsDateAndTimeOfDay) {
    TimeManger* clock = MakeClock();
    EXPECT_EQ(TimeManger::sharedInstance.get(), clock);
    TimeManger* second = MakeClock();
    EXPECT_EQ(TimeManger::sharedInstance.get(), clock);  // the first one keeps the slot
    (void)second;
    backend.StepUntil([&] { return !clock->_currentTime.empty(); });
    EXPECT_EQ(clock->_currentDate, "03/04/2024");
    EXPECT_EQ(clock->_currentTime, "10:00:00");
    EXPECT_EQ(clock->getCurrentDateNow(), 3042024);

    // The time script's answer is split at "/".
    clock->StartRoutine(clock->getTime());
    backend.StepUntil([&] { return clock->_currentDate == "2024-03-04"; });
    EXPECT_EQ(clock->_currentTime, "10:00:00");

    // Unreachable: the error line, and the texts of the last success (here: of the zero date).
    TimeManger* lost = MakeClock();
    TimeManger::sharedInstance = lost;
    lost->serverTimeEndpoint = backend.address() + "/no-such-route";
    engine::LogCapture log;
    backend.StepUntil([&] { return !lost->_currentTime.empty(); });
    EXPECT_EQ(log.Count("Failed to synchronize time with the server"), 1);
    EXPECT_EQ(lost->_currentDate, "01/01/0001");
    EXPECT_EQ(lost->_currentTime, "00:00:00");
}

TEST(DayStampTest, StampsFollowTheDateTextAndOrderAsCalendarDates) {
    struct Row {
        std::string date;
        std::optional<int32_t> stamp;
    };
    const Row rows[] = {{"12/18/2024", 12182024}, {"01/02/2025", 1022025}, {"1/2/2025", 122025},
                        {"12/31/2024", 12312024}, {"12/18", std::nullopt}, {"ab/cd/efgh", std::nullopt},
                        {"", std::nullopt},       {"//", std::nullopt}};
    for (const Row& r : rows) {
        EXPECT_EQ(DayStampOf(r.date), r.stamp) << r.date;
    }
    EXPECT_GT(CompareDayStamps(1012025, 12312024), 0);  // 1 January after 31 December
    EXPECT_LT(CompareDayStamps(12312024, 1012025), 0);
    EXPECT_GT(CompareDayStamps(3052024, 3042024), 0);
    EXPECT_GT(CompareDayStamps(4012024, 3312024), 0);
    EXPECT_EQ(CompareDayStamps(3042024, 3042024), 0);
}

TEST_F(TimeTest, TheCountdownRunsOnNetworkTimeWhateverTheDeviceClockSays) {
    engine::Text* text = world.CreateObject("Remaining")->AddComponent<engine::Text>();
    deviceMs = kStartMs + 5 * kHourMs;  // moved forward before the start
    auto* day = world.CreateObject("DayChecker")->AddComponent<DayChecker>();
    day->serverTimeEndpoint = backend.address() + "/api/ip";
    day->remainingTimeText = text;
    ASSERT_TRUE(backend.StepUntil([&] { return !text->text.empty(); }));
    EXPECT_EQ(text->text, "*You can Cash Out once in a day.");
    EXPECT_EQ(day->timeOffset().micros, -5 * kHourMs * 1000);
    EXPECT_EQ(platform::FormatGeneral(day->GetSynchronizedTime()), "03/04/2024 10:00:00");

    day->SetTime();
    EXPECT_EQ(prefs().GetString("TargetDate"), "03/05/2024 10:00:00");
    EXPECT_EQ(prefs().GetInt("TimeStartNow"), 1);
    ASSERT_TRUE(backend.StepUntil([&] { return day->StartNow(); }));
    deviceMs += 500;  // half a second passes on both clocks
    backend.nowMs += 500;
    world.Step(0.02f);
    EXPECT_EQ(text->text, "Next day in: 23:59:59");

    // Moved while running: the synchronized time moves with it until the next sync.
    deviceMs += kHourMs;
    world.Step(0.02f);
    EXPECT_EQ(text->text, "Next day in: 22:59:59");

    engine::LogCapture log;
    deviceMs += 23 * kHourMs;
    world.Step(0.02f);
    EXPECT_TRUE(log.Contains("The day is over!"));
    EXPECT_EQ(prefs().GetInt("TimeStartNow"), 0);
    EXPECT_EQ(text->text, "Next day in: 22:59:59");  // frozen at the last countdown
}

TEST_F(TimeTest, AWaitOverADayShowsOnlyTheHoursWithinTheDay) {
    engine::Text* text = world.CreateObject("Remaining")->AddComponent<engine::Text>();
    auto* day = world.CreateObject("DayChecker")->AddComponent<DayChecker>();
    day->serverTimeEndpoint = backend.address() + "/api/ip";
    day->remainingTimeText = text;
    day->dayDurationInSeconds = 25 * 3600;
    backend.StepUntil([&] { return !text->text.empty(); });
    day->SetTime();
    ASSERT_TRUE(backend.StepUntil([&] { return day->StartNow(); }));
    world.Step(0.02f);
    EXPECT_EQ(text->text, "Next day in: 01:00:00");
}

TEST_F(TimeTest, RemainingTimeShowsDaysOnceAWholeDayIsLeft) {
    TimeCashOutMnager* lock = MakeLock(1, 0, 0).lock;
    struct Row {
        double ms;
        std::string text;
    };
    const Row rows[] = {{0, "00:00:00"},        {7200000, "02:00:00"},  {86399999, "23:59:59"},
                        {86400000, "01:00:00"}, {90061000, "01:01:01"}, {-400, "00:00:00"}};
    for (const Row& r : rows) {
        EXPECT_EQ(lock->GetRemainingTime(r.ms), r.text) << r.ms;
        EXPECT_EQ(lock->Timeformat(), r.text);
    }
}

TEST_F(TimeTest, TheLockCountsDownSurvivesARestartAndEndsOnALaterDay) {
    MakeClock();
    Screen sc = MakeLock(2, 0, 0);
    world.Step(0.02f);
    EXPECT_TRUE(sc.button->interactable);
    EXPECT_EQ(sc.label->text, "*You can withdraw 200 sats in a day.");

    backend.nowMs = UnixMs(2024, 3, 4, 14, 5, 9);
    sc.lock->rewardClicked();
    EXPECT_EQ(prefs().GetString("LockTime"), "Standby");
    Checked(sc);
    EXPECT_EQ(prefs().GetString("LockTime"), "14:05:09");
    EXPECT_EQ(prefs().GetInt("LockDay"), 3042024);
    EXPECT_NEAR(sc.fill->fillAmount, 1.0f, 1e-4f);
    EXPECT_FALSE(sc.button->interactable);
    EXPECT_FALSE(sc.button->Click());
    world.Step(0.02f);
    EXPECT_EQ(sc.label->text, "Come back in 01:59:59 to more Withdrawal");

    // The app starts again an hour later.
    Restart(sc);
    backend.nowMs = UnixMs(2024, 3, 4, 15, 5, 9);
    MakeClock();
    TimeManger::sharedInstance = world.FindObjectsOfType<TimeManger>().back();
    sc = MakeLock(2, 0, 0);
    Checked(sc);
    world.Step(0.02f);
    EXPECT_EQ(sc.label->text, "Come back in 00:59:59 to more Withdrawal");
    EXPECT_NEAR(sc.fill->fillAmount, 0.5f, 0.001f);
    EXPECT_FALSE(sc.button->interactable);

    // A later day: open at once, whatever was left of the lock.
    Restart(sc);
    backend.nowMs = UnixMs(2024, 3, 5, 9, 0, 0);
    engine::LogCapture log;
    sc = MakeLock(2, 0, 0);
    Checked(sc);
    EXPECT_TRUE(log.Contains("Day has passed"));
    EXPECT_TRUE(sc.button->interactable);
    EXPECT_EQ(sc.label->text, "*You can withdraw 200 sats in a day.");
}

TEST_F(TimeTest, AFasterFrameClockIsCaughtByTheNetworkCheck) {
    MakeClock();
    Screen sc = MakeLock(0, 2, 0);
    world.Step(0.02f);
    backend.nowMs = UnixMs(2024, 3, 4, 14, 0, 0);
    sc.lock->rewardClicked();
    Checked(sc);
    // Two seconds of frame time for every second of network time.
    engine::LogCapture log;
    int frames = 0;
    while (!log.Contains("==> Validating time to make sure no speed hack!") && frames < 200) {
        backend.nowMs += 1000;
        world.Step(2.0f);
        ++frames;
    }
    EXPECT_EQ(frames, 60);  // the display reached zero after half the lock
    Checked(sc);
    EXPECT_FALSE(sc.button->interactable);
    EXPECT_NEAR(sc.lock->timer(), 60000, 1000);  // the network says half is left
    world.Step(0.02f);
    EXPECT_EQ(sc.label->text, "Come back in 00:00:59 to more Withdrawal");
}

TEST_F(TimeTest, ALockBegunOnNewYearsEveEndsOnTheFirstOfJanuary) {
    MakeClock();
    backend.nowMs = UnixMs(2024, 12, 31, 23, 30, 0);
    Screen sc = MakeLock(2, 0, 0);
    world.Step(0.02f);
    sc.lock->rewardClicked();
    Checked(sc);
    EXPECT_EQ(prefs().GetInt("LockDay"), 12312024);
    EXPECT_FALSE(sc.button->interactable);

    Restart(sc);
    backend.nowMs = UnixMs(2025, 1, 1, 0, 10, 0);
    engine::LogCapture log;
    sc = MakeLock(2, 0, 0);
    Checked(sc);
    EXPECT_FALSE(log.Contains("error with date"));
    EXPECT_TRUE(sc.button->interactable);

    // A network day before the stored one (a clock gone back) keeps the button locked.
    Restart(sc);
    prefs().SetString("LockTime", "10:00:00");
    prefs().SetInt("LockDay", 1022025);
    sc = MakeLock(2, 0, 0);
    EXPECT_TRUE(backend.StepUntil([&] { return log.Contains("error with date"); }));
    EXPECT_FALSE(sc.button->interactable);
    EXPECT_EQ(sc.label->text, "Checking the time");
}

}  // namespace
}  // namespace rewards::test

namespace rewards::test {
namespace {

// The menu's lock lasts the rest of the day (23:59:59), but the server's cap resets at its own
// midnight: the countdown is the server's remaining time, and at zero the lock is checked again
// within the same session, so the button opens a few seconds after midnight.
TEST_F(TimeTest, TheLockEndsWhenTheServersDayEndsAlsoWithinASession) {
    MakeClock();
    Screen sc = MakeLock(23, 59, 59);
    world.Step(0.02f);
    backend.nowMs = UnixMs(2024, 3, 4, 23, 59, 50);
    sc.lock->rewardClicked();
    Checked(sc);
    sc.lock->SetServerRemaining(10);
    world.Step(0.02f);
    EXPECT_EQ(sc.label->text, "Come back in 00:00:09 to more Withdrawal");
    EXPECT_FALSE(sc.button->interactable);
    EXPECT_LT(sc.fill->fillAmount, 0.001f);

    backend.nowMs = UnixMs(2024, 3, 5, 0, 0, 1);
    for (int i = 0; i < 10 * 50 && !sc.button->interactable; ++i) {
        world.Step(0.02f);
    }
    EXPECT_TRUE(backend.StepUntil([&] { return sc.button->interactable; }))
        << "still locked after the server's midnight: " << sc.label->text;
}

// A remaining time that arrives before the lock has configured itself is kept to as well.
TEST_F(TimeTest, TheServersRemainingTimeBeforeTheLockIsConfiguredStillCounts) {
    MakeClock();
    Screen sc = MakeLock(23, 59, 59);
    world.Step(0.02f);
    backend.nowMs = UnixMs(2024, 3, 4, 3, 14, 2);
    sc.lock->rewardClicked();
    sc.lock->SetServerRemaining(20 * 3600 + 45 * 60 + 58);
    Checked(sc);
    world.Step(0.02f);
    EXPECT_EQ(sc.label->text, "Come back in 20:45:57 to more Withdrawal");
}

}  // namespace
}  // namespace rewards::test
