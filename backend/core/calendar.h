#pragma once
// UTC calendar arithmetic for leaderboard periods, daily limits and time answers.
#include <cstdint>
#include <optional>
#include <string>

namespace pebble {

enum class ResetPeriod { Never, Daily, Weekly, Monthly };

std::optional<ResetPeriod> ParseResetPeriod(const std::string& text);
const char* ToString(ResetPeriod period);

struct CivilDate {
    int64_t year;
    int month;  // 1..12
    int day;    // 1..31
};

int64_t DaysFromCivil(int64_t year, int month, int day);
CivilDate CivilFromDays(int64_t days);
inline int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
inline int64_t DayIndex(int64_t unix_s) {
    return FloorDiv(unix_s, 86400);
}

// Identifies the period holding the moment: day number, Monday-based week number or month number.
int64_t PeriodId(ResetPeriod period, int64_t unix_s);
// The first second of the period with the given id.
int64_t PeriodStart(ResetPeriod period, int64_t id);
// The moment the period holding unix_s ends, or nothing for a board that never resets.
std::optional<int64_t> NextReset(ResetPeriod period, int64_t unix_s);

std::string FormatIsoUtc(int64_t unix_s);      // 2024-02-29T00:00:00Z
std::string FormatIsoOffset(int64_t unix_ms);  // 2024-02-29T00:00:00.000000+00:00
std::string FormatDuration(int64_t seconds);   // HH:MM:SS

}  // namespace pebble
