#pragma once
// The vibrator bridge: on the desktop a log line ("Vibrate 200 ms"), unless the window viewer
// plugs in its haptic device.

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

struct VibrationRequest {
    enum class Kind { Once, Default, Pattern, Cancel };
    Kind kind = Kind::Once;
    std::int64_t milliseconds = 0;      // Once
    std::vector<std::int64_t> pattern;  // Pattern: off, on, off, on … durations
    int repeat = -1;                    // Pattern: index to repeat from, -1 once
};

class Vibrator {
  public:
    static void Vibrate(std::int64_t milliseconds);
    // The platform's default length.
    static void Vibrate();
    static void Vibrate(const std::vector<std::int64_t>& pattern, int repeat);
    static void Cancel();
    static bool HasVibrator() { return true; }

    // Where requests go (nullptr: the log line). Tests count requests here.
    static void SetBackend(std::function<void(const VibrationRequest&)> backend);
};

}  // namespace platform
