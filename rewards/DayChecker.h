#pragma once
// The once-a-day countdown of the withdrawal screen: it measures the difference between network
// time and the device clock once, then counts down on the corrected device clock to a stored
// target moment, so moving the device clock does not shorten the wait.

#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/Widgets.h"
#include "platform/DateTime.h"

class DayChecker : public engine::Component {
  public:
    float dayDurationInSeconds = 86400;
    engine::Ref<engine::Text> remainingTimeText;
    std::string serverTimeEndpoint;

    DayChecker();
    void OnFirstFrame() override;
    void OnFrame() override;

    // Starts a new wait of dayDurationInSeconds from the synchronized time.
    void SetTime();
    // One countdown step.
    void CheckDay();
    platform::DateTime GetSynchronizedTime() const;

    bool StartNow() const { return StartNow_; }
    platform::DateTime targetDate() const { return targetDate_; }
    platform::TimeSpan timeOffset() const { return timeOffset_; }

  private:
    engine::Routine Sync(bool showHint);
    void SaveTargetDate();
    void DayOver();
    void DisplayRemainingTime(platform::TimeSpan remaining);
    void ClearRemainingTimeText();

    platform::DateTime targetDate_{};
    platform::TimeSpan timeOffset_{};
    bool StartNow_ = false;
};
