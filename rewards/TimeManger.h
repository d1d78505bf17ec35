#pragma once
// The reward screens' clock: the time from the world-time service, kept as a date text and a
// time-of-day text ("MM/dd/yyyy" and "HH:mm:ss"), and the numeric day stamp of that date. The
// first instance of a scene takes the class-wide slot; the cash-out lock reads it from there.

#include <optional>
#include <string>

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "platform/DateTime.h"

class TimeManger : public engine::Component {
  public:
    static inline engine::Ref<TimeManger> sharedInstance;
    PEBBLE_CLASS_SLOT(sharedInstance);

    std::string _url;  // the maker's time script (…/timemanager.php)
    std::string _timeData;
    std::string _currentTime;
    std::string _currentDate;
    platform::DateTime serverTime{};  // the zero date until the first success
    std::string serverTimeEndpoint;   // the world-time service (…/api/ip)

    TimeManger();
    void OnCreate() override;
    void OnFirstFrame() override;

    // One world-time fetch; a routine of whichever component starts it.
    engine::Routine getMyTime();
    // One fetch of the maker's time script.
    engine::Routine getTime();
    // Starts a fetch without waiting and returns the time of day of the last completed one.
    std::string getCurrentTimeNow();
    // The day stamp of `_currentDate`: its "/"-separated pieces joined and read as a number
    // (12/18/2024 gives 12182024); nullopt when the date text has no such shape.
    std::optional<int32_t> getCurrentDateNow() const;

  private:
    static engine::Routine FetchWorldTime(engine::Ref<TimeManger> self);
    static engine::Routine FetchTimeScript(engine::Ref<TimeManger> self);
};

// The day stamp of a date text, as getCurrentDateNow reads it.
std::optional<int32_t> DayStampOf(const std::string& dateText);
// Orders two stamps as calendar dates (month, day, four-digit year packed as MMddyyyy): <0, 0, >0.
int CompareDayStamps(int32_t a, int32_t b);
