#pragma once
// The device vibrator, reached through the platform's bridge.

#include <cstdint>
#include <vector>

class Vibration {
  public:
    static void Vibrate(int64_t milliseconds);
    static void Vibrate();
    static void Vibrate(const std::vector<int64_t>& pattern, int repeat);
    static void Cancel();
    static bool HasVibrator() { return true; }
};
