/*
 * Runs the withdraw button's lock as a cycle of network check, countdown and new check. A click or
 * a stored lock starts CheckTime, which waits for a fetch and lets updateTime choose between
 * starting a lock, opening the button on a later day, or computing the rest of the same day's
 * lock. _configTimerSettings turns the stored start and the configured duration into the countdown
 * that OnFrame draws. When the bar runs out, OnFrame asks for another check instead of opening the
 * button itself. A server deadline, once known, can only shorten the countdown.
 */
#include "rewards/TimeCashOutMnager.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Prefs.h"
#include "rewards/TimeManger.h"

TimeCashOutMnager::TimeCashOutMnager() {
    RegisterInvokable("CheckTime", [this] { StartRoutine(CheckTime()); });
}

std::string TimeCashOutMnager::Stored() const {
    return world().services().Get<platform::Prefs>().GetString(DataName);
}

void TimeCashOutMnager::OnFirstFrame() {
    instance = this;
    // An empty entry means no lock was begun; any other text, "Standby" included, must go through
    // a time check first.
    if (Stored().empty()) {
        engine::Log::Info("==> Enableing button");
        enableButton();
        return;
    }
    disableButton();
    CallByName("CheckTime");
}

void TimeCashOutMnager::rewardClicked() {
    engine::Log::Info("==> Claim Button Clicked");
    // Stored before the fetch starts, so a restart in between still finds "Standby" and begins the
    // lock at the next check.
    world().services().Get<platform::Prefs>().SetString(DataName, "Standby");
    CallByName("CheckTime");
}

engine::Routine TimeCashOutMnager::CheckTime() {
    disableButton();
    timeLabel.With([](engine::Text& t) { t.SetText("Checking the time"); });
    engine::Log::Info("==> Checking for new time");
    if (!TimeManger::sharedInstance) {
        engine::Log::Warning("TimeCashOutMnager: no TimeManger in the scene; the time check stops");
        co_return;
    }
    engine::RoutineHandle fetch = StartRoutine(TimeManger::sharedInstance->getMyTime());
    // updateTime reads the clock's texts, so it must not run until this fetch has finished.
    co_await fetch;
    updateTime();
    engine::Log::Info("==> Time check complete!");
}

void TimeCashOutMnager::StartTimeFetch() {
    if (TimeManger::sharedInstance) {
        StartRoutine(TimeManger::sharedInstance->getMyTime());
    }
}

void TimeCashOutMnager::updateTime() {
    TimeManger* clock = TimeManger::sharedInstance.get();
    if (!clock) {
        return;
    }
    platform::Prefs& prefs = world().services().Get<platform::Prefs>();
    if (Stored() == "Standby") {
        // Time and day stamp are both taken before the next fetch is started, so they belong to
        // the same completed one.
        const std::string fetched = clock->_currentTime;
        const std::optional<int32_t> today = clock->getCurrentDateNow();
        StartTimeFetch();
        // Replaces "Standby" with the start time, which _configTimerSettings reads back through
        // Stored(); it has to be written before that call.
        prefs.SetString(DataName, fetched);
        if (!today) {
            engine::Log::Warning("TimeCashOutMnager: the network date has no day stamp");
            return;
        }
        prefs.SetInt(DataName_2, *today);
        engine::Log::Info("Day had passed - configuring now");
        _configTimerSettings();
        return;
    }
    if (!Stored().empty()) {
        // A missing stamp reads as 0, which sorts before any real date.
        const int32_t stored = prefs.GetInt(DataName_2, 0);
        const std::optional<int32_t> current = clock->getCurrentDateNow();
        if (!current) {
            engine::Log::Warning("TimeCashOutMnager: the network date has no day stamp");
            return;
        }
        // Stamps are calendar dates (MMddyyyy): compared by year, month and day, not as numbers.
        const int order = CompareDayStamps(*current, stored);
        if (order > 0) {
            engine::Log::Info("Day has passed");
            enableButton();
        } else if (order == 0) {
            engine::Log::Info("Same Day - configuring now");
            _configTimerSettings();
        } else {
            // The stored day lies after the network day: the button stays disabled, as CheckTime
            // left it.
            engine::Log::Info("error with date");
        }
        return;
    }
    engine::Log::Info("Day had passed - configuring now");
    _configTimerSettings();
}

void TimeCashOutMnager::_configTimerSettings() {
    std::optional<platform::TimeSpan> start = platform::ParseTimeOfDay(Stored());
    if (!start) {
        engine::Log::Warning("TimeCashOutMnager: the stored start time cannot be read");
        return;
    }
    _startTime = *start;
    // The duration goes through the same parser as a time of day, for example "6:0:0", so it must
    // stay below 24 hours.
    std::optional<platform::TimeSpan> duration = platform::ParseTimeOfDay(
        std::to_string(hours) + ":" + std::to_string(minutes) + ":" + std::to_string(seconds));
    if (!duration) {
        engine::Log::Warning("TimeCashOutMnager: the lock's duration is not a time of less than a day");
        return;
    }
    _endTime = *duration;
    // Copied before the refetch below, which writes to the same member.
    const std::string nowText = TimeManger::sharedInstance ? TimeManger::sharedInstance->_currentTime : "";
    StartTimeFetch();
    std::optional<platform::TimeSpan> now = platform::ParseTimeOfDay(nowText);
    if (!now) {
        engine::Log::Warning("TimeCashOutMnager: the network time of day cannot be read");
        return;
    }
    // Both are times of day, which works because a later date is handled in updateTime before
    // coming here. Start 10:00:00, now 12:30:00 and a lock of 6 hours give 2:30 elapsed, 3:30
    // remaining, timer_ 12600000 and a bar of about 0.58.
    const platform::TimeSpan elapsed = *now - _startTime;
    _remainingTime = _endTime - elapsed;
    KeepToServerDay();
    timer_ = _remainingTime.TotalMilliseconds();
    setProgressWhereWeLeftOff();
    engine::Log::Info("remainingTime: " + platform::FormatTimeSpan(_remainingTime));
    // The second test matters when the server's deadline has cut the remaining time to zero
    // although the full duration has not elapsed.
    if (elapsed >= _endTime || _remainingTime.micros <= 0) {
        _timerComplete = true;
        enableButton();
    } else {
        _timerComplete = false;
        disableButton();
        _timerIsReady = true;
    }
}

void TimeCashOutMnager::SetServerRemaining(double secondsLeft) {
    // Kept as a point in unscaled time, so it stays usable however much later a configuration asks
    // for it. Negative input counts as "ends now".
    serverDayEndsAt_ = world().time().unscaledTime + std::max(0.0, secondsLeft);
    if (!_timerIsReady || _timerComplete || Stored().empty()) {
        return;  // the next configuration keeps to it
    }
    // OnFrame lowers only timer_, so the remaining time is rebuilt from it before the cut.
    _remainingTime = platform::TimeSpan::FromMilliseconds(timer_);
    KeepToServerDay();
    timer_ = _remainingTime.TotalMilliseconds();
    setProgressWhereWeLeftOff();
}

void TimeCashOutMnager::KeepToServerDay() {
    if (serverDayEndsAt_ < 0) {
        return;
    }
    const double left = serverDayEndsAt_ - world().time().unscaledTime;
    // Cuts but never extends: with 3 hours remaining and 3600 seconds left at the server, 1 hour
    // remains; with 5 hours left there, the 3 hours stand. A deadline already past gives zero.
    if (left * 1000 < _remainingTime.TotalMilliseconds()) {
        _remainingTime = platform::TimeSpan::FromSeconds(std::max(0.0, left));
    }
}

void TimeCashOutMnager::setProgressWhereWeLeftOff() {
    const auto total = static_cast<float>(_endTime.TotalSeconds());
    const auto remaining = static_cast<float>(_remainingTime.TotalSeconds());
    _value = total > 0 ? remaining / total : 0.0f;
    _progress.With([&](engine::Image& i) { i.fillAmount = _value; });
}

void TimeCashOutMnager::OnFrame() {
    if (!_timerIsReady || _timerComplete || Stored().empty()) {
        return;
    }
    const float dt = world().time().deltaTime;
    const auto total = static_cast<float>(_endTime.TotalSeconds());
    // The bar loses the frame's share of the full duration, so a 6-hour lock (21600 s) drops by
    // 1/21600 per second. A zero duration empties it in one frame.
    _value -= total > 0 ? dt / total : 1.0f;
    _progress.With([&](engine::Image& i) { i.fillAmount = _value; });
    timer_ -= static_cast<double>(dt) * 1000.0;
    const std::string remaining = GetRemainingTime(timer_);
    timeLabel.With([&](engine::Text& t) { t.SetText("Come back in " + remaining + " to more Withdrawal"); });
    if (_value <= 0 && !_timerComplete) {
        validateTime();
        // Stops the countdown while the check is under way; _configTimerSettings clears the flag
        // if time still remains.
        _timerComplete = true;
    }
}

std::string TimeCashOutMnager::GetRemainingTime(double x) {
    const platform::TimeSpan span = platform::TimeSpan::FromMilliseconds(x);
    // 3661000 ms gives "01:01:01" as hours, minutes, seconds; 90000000 ms (25 hours) gives
    // "01:01:00" as days, hours, minutes.
    Timeformat_ = span.Days() >= 1 ? platform::FormatD2(span.Days(), span.Hours(), span.Minutes())
                                   : platform::FormatD2(span.Hours(), span.Minutes(), span.Seconds());
    return Timeformat_;
}

void TimeCashOutMnager::enableButton() {
    timerButton.With([](engine::Button& b) { b.interactable = true; });
    timeLabel.With([](engine::Text& t) { t.SetText("*You can withdraw 200 sats in a day."); });
}

void TimeCashOutMnager::disableButton() {
    timerButton.With([](engine::Button& b) { b.interactable = false; });
    timeLabel.With([](engine::Text& t) { t.SetText("Statas: Not ready"); });
}

void TimeCashOutMnager::validateTime() {
    engine::Log::Info("==> Validating time to make sure no speed hack!");
    CallByName("CheckTime");
}
