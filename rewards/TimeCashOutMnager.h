#pragma once
// The lock of the withdraw button after a day's sats withdrawals: the button is disabled and a
// countdown shows when the player may withdraw again. Every decision is taken on network time
// (TimeManger); the countdown runs on frame time for display only and is re-validated against
// network time when it reaches zero, so a faster frame clock or a moved device clock cannot
// shorten the lock. The lock survives restarts through two stored keys named by DataName
// (start time of day, or "Standby") and DataName_2 (the day stamp).

#include <string>

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/Widgets.h"
#include "platform/DateTime.h"

class TimeCashOutMnager : public engine::Component {
  public:
    static inline engine::Ref<TimeCashOutMnager> instance;
    PEBBLE_CLASS_SLOT(instance);

    engine::Ref<engine::Text> timeLabel;
    engine::Ref<engine::Button> timerButton;
    engine::Ref<engine::Image> _progress;
    int32_t hours = 0, minutes = 0, seconds = 0;
    std::string DataName;
    std::string DataName_2;

    TimeCashOutMnager();
    void OnFirstFrame() override;
    void OnFrame() override;

    // Begins a new lock: stores "Standby" and checks the time.
    void rewardClicked();
    // The server's cap resets in `secondsLeft` (its answer to "hasDayPassed"): the lock ends then, not
    // after its own full duration, and is checked again on network time when its countdown gets
    // there, also within a session.
    void SetServerRemaining(double secondsLeft);
    // "{0:D2}:{1:D2}:{2:D2}" of hours, minutes and seconds of `x` milliseconds, or of days, hours
    // and minutes when x holds a whole day.
    std::string GetRemainingTime(double x);

    bool timerComplete() const { return _timerComplete; }
    bool timerIsReady() const { return _timerIsReady; }
    double timer() const { return timer_; }
    float value() const { return _value; }
    const std::string& Timeformat() const { return Timeformat_; }

  private:
    engine::Routine CheckTime();
    void updateTime();
    void _configTimerSettings();
    void setProgressWhereWeLeftOff();
    void enableButton();
    void disableButton();
    void validateTime();
    void StartTimeFetch();
    std::string Stored() const;
    // The lock's remaining time cut to what the server said is left of its day.
    void KeepToServerDay();

    bool _timerComplete = false;
    bool _timerIsReady = false;
    platform::TimeSpan _startTime{};
    platform::TimeSpan _endTime{};
    platform::TimeSpan _remainingTime{};
    double timer_ = 0;
    float _value = 1;
    std::string Timeformat_;
    // When the server's day ends, in the world's real time; negative while unknown.
    double serverDayEndsAt_ = -1;
};
