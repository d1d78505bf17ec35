#pragma once
// Dates and times of day as the game shows and stores them: one fixed culture, "MM/dd/yyyy
// HH:mm:ss", whatever the machine's locale. A DateTime is a wall-clock reading in the device's
// local zone, counted in microseconds from 1 January of year 1, 00:00:00 (the zero date).
// The device clock can be replaced, so tests move it like a player would.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct TimeSpan {
    int64_t micros = 0;

    static constexpr int64_t kSecond = 1'000'000;
    static constexpr int64_t kDay = 86'400 * kSecond;
    static TimeSpan FromSeconds(double seconds);
    static TimeSpan FromMilliseconds(double ms);

    double TotalSeconds() const { return static_cast<double>(micros) / kSecond; }
    double TotalMilliseconds() const { return static_cast<double>(micros) / 1000.0; }
    // Components, truncated toward zero like the parts of a clock reading.
    int64_t Days() const { return micros / kDay; }
    int Hours() const { return static_cast<int>((micros / (3600 * kSecond)) % 24); }
    int Minutes() const { return static_cast<int>((micros / (60 * kSecond)) % 60); }
    int Seconds() const { return static_cast<int>((micros / kSecond) % 60); }

    TimeSpan operator-(TimeSpan o) const { return {micros - o.micros}; }
    TimeSpan operator+(TimeSpan o) const { return {micros + o.micros}; }
    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads a defaulted comparison
    auto operator<=>(const TimeSpan&) const = default;
};

struct DateTime {
    int64_t micros = 0;  // since 0001-01-01 00:00:00, local wall clock

    // Year 1..9999; nullopt for a date that does not exist.
    static std::optional<DateTime> FromCivil(int year, int month, int day, int hour = 0, int minute = 0,
                                             int second = 0);
    int Year() const;
    int Month() const;
    int Day() const;
    TimeSpan TimeOfDay() const { return {micros % TimeSpan::kDay}; }

    DateTime operator+(TimeSpan s) const { return {micros + s.micros}; }
    TimeSpan operator-(DateTime o) const { return {micros - o.micros}; }
    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads a defaulted comparison
    auto operator<=>(const DateTime&) const = default;
};

// "MM/dd/yyyy HH:mm:ss"; the zero date reads "01/01/0001 00:00:00". Sub-second parts are dropped.
std::string FormatGeneral(DateTime t);
// The exact shape FormatGeneral writes (two-digit fields, four-digit year, 24-hour time).
std::optional<DateTime> ParseGeneral(std::string_view text);

// An ISO 8601 date-time with a UTC offset ("2024-03-04T10:00:00.123456+01:00" or "...Z"),
// read as the same moment on the device's local wall clock.
std::optional<DateTime> ParseIsoToLocal(std::string_view text);

// "HH:mm:ss" read as a span of less than one day: hours 0..23, minutes and seconds 0..59.
std::optional<TimeSpan> ParseTimeOfDay(std::string_view text);
// [-][d.]hh:mm:ss[.ffffff], as a span is written in the log.
std::string FormatTimeSpan(TimeSpan span);
// "{0:D2}:{1:D2}:{2:D2}" of three numbers: each at least two digits.
std::string FormatD2(int64_t a, int64_t b, int64_t c);

// The device's local wall clock now (replaceable for tests).
DateTime LocalNow();
// A moment in microseconds since the Unix epoch, read on the local wall clock.
DateTime LocalFromUnixMicros(int64_t unixMicros);
// Replaces the device clock (microseconds since the Unix epoch); nullptr restores the system clock.
void SetDeviceClock(std::function<int64_t()> unixMicros);

}  // namespace platform
