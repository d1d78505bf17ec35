/*
 * Counts down to a target moment kept in Prefs, on the device clock plus a measured offset. Sync
 * runs on the first frame and again after SetTime has stored a new target; it loads the offset,
 * the target and the running flag, and from then on OnFrame calls CheckDay.
 */
#include "rewards/DayChecker.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Prefs.h"
#include "rewards/RewardsSettings.h"
#include "rewards/WorldTime.h"

DayChecker::DayChecker() {
    serverTimeEndpoint = world().services().Get<RewardsSettings>().worldTimeAddress;
}

void DayChecker::OnFirstFrame() {
    StartRoutine(Sync(true));
}

void DayChecker::OnFrame() {
    if (StartNow_) {
        CheckDay();
    }
}

// The start routine (showHint) and the re-check after a new target (no hint).
engine::Routine DayChecker::Sync(bool showHint) {
    worldtime::Fetch fetch = worldtime::Start(world(), serverTimeEndpoint);
    if (fetch.completion) {
        co_await engine::WaitFor(fetch.completion);
    }
    // Without a network time the earlier offset stays, which is zero at the start, so the
    // countdown then follows the plain device clock.
    if (std::optional<platform::DateTime> network = worldtime::Result(fetch)) {
        // With network time 12:05 and the device at 12:00 the offset is plus five minutes, which
        // GetSynchronizedTime adds to each later reading.
        timeOffset_ = *network - platform::LocalNow();
    }
    platform::Prefs& prefs = world().services().Get<platform::Prefs>();
    if (prefs.HasKey("TargetDate")) {
        std::optional<platform::DateTime> stored = platform::ParseGeneral(prefs.GetString("TargetDate"));
        // Ends before the flag below is read, so this run does not start a countdown towards an
        // unknown target.
        if (!stored) {
            engine::Log::Warning("DayChecker: the stored TargetDate cannot be read");
            co_return;
        }
        targetDate_ = *stored;
    }
    if (prefs.GetInt("TimeStartNow", 0) == 1) {
        StartNow_ = true;
    } else if (showHint) {
        remainingTimeText.With([](engine::Text& t) { t.SetText("*You can Cash Out once in a day."); });
    }
}

void DayChecker::SetTime() {
    // With the default of 86400 seconds the target lies exactly one day ahead of the corrected
    // time.
    targetDate_ = GetSynchronizedTime() + platform::TimeSpan::FromSeconds(dayDurationInSeconds);
    SaveTargetDate();
}

void DayChecker::SaveTargetDate() {
    platform::Prefs& prefs = world().services().Get<platform::Prefs>();
    prefs.SetString("TargetDate", platform::FormatGeneral(targetDate_));
    prefs.SetInt("TimeStartNow", 1);
    prefs.Save();
    // Sync reads both keys back and sets StartNow_, so they must be written before it starts.
    StartRoutine(Sync(false));
}

void DayChecker::CheckDay() {
    const platform::DateTime now = GetSynchronizedTime();
    engine::Log::Error(platform::FormatGeneral(now) + " " + platform::FormatGeneral(targetDate_));
    // Reaching the target exactly already counts as over, so the remaining time shown below is
    // always positive.
    if (now >= targetDate_) {
        DayOver();
        return;
    }
    DisplayRemainingTime(targetDate_ - now);
}

platform::DateTime DayChecker::GetSynchronizedTime() const {
    return platform::LocalNow() + timeOffset_;
}

void DayChecker::DayOver() {
    engine::Log::Info("The day is over!");
    world().services().Get<platform::Prefs>().SetInt("TimeStartNow", 0);
}

void DayChecker::DisplayRemainingTime(platform::TimeSpan remaining) {
    remainingTimeText.With([&](engine::Text& t) {
        t.SetText("Next day in: " +
                  platform::FormatD2(remaining.Hours(), remaining.Minutes(), remaining.Seconds()));
    });
}

void DayChecker::ClearRemainingTimeText() {
    remainingTimeText.With([](engine::Text& t) { t.SetText(""); });
}
