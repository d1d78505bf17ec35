/*
 * Passes each vibration request unchanged to the platform's vibrator, so screens depend on this
 * class instead of the platform header.
 */
#include "screens/Vibration.h"

#include "platform/Vibrator.h"

void Vibration::Vibrate(int64_t milliseconds) {
    platform::Vibrator::Vibrate(milliseconds);
}

void Vibration::Vibrate() {
    platform::Vibrator::Vibrate();
}

void Vibration::Vibrate(const std::vector<int64_t>& pattern, int repeat) {
    platform::Vibrator::Vibrate(pattern, repeat);
}

void Vibration::Cancel() {
    platform::Vibrator::Cancel();
}
