/*
 * Reads the system's wall clock, which can jump when the machine's time is set.
 */
#include "backend/core/clock.h"

#include <chrono>

namespace pebble {

int64_t SystemClock::NowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace pebble
