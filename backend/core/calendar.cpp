/*
 * Converts between Unix times, calendar dates and numbered reset periods, all in UTC and without
 * shared state. Seconds are floored to a day index, days become a civil date where months matter,
 * and periods get consecutive ids, so the next period is id + 1. PeriodStart inverts PeriodId, and
 * NextReset relies on the pair agreeing. Division rounds down throughout the date steps, which
 * keeps times before 1970 in the right day and period.
 */
#include "backend/core/calendar.h"

#include <cstdio>

namespace pebble {

// Matches the lower-case names exactly; other text gives nothing.
std::optional<ResetPeriod> ParseResetPeriod(const std::string& text) {
    if (text == "never")
        return ResetPeriod::Never;
    if (text == "daily")
        return ResetPeriod::Daily;
    if (text == "weekly")
        return ResetPeriod::Weekly;
    if (text == "monthly")
        return ResetPeriod::Monthly;
    return std::nullopt;
}

const char* ToString(ResetPeriod period) {
    switch (period) {
        case ResetPeriod::Never:
            return "never";
        case ResetPeriod::Daily:
            return "daily";
        case ResetPeriod::Weekly:
            return "weekly";
        case ResetPeriod::Monthly:
            return "monthly";
    }
    return "never";
}

// Howard Hinnant's days_from_civil / civil_from_days (proleptic Gregorian, day 0 = 1970-01-01).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last.
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = (m + 9) % 12;
    // Days before the month, counted from March = 0: April gives 155 / 5 = 31, May 308 / 5 = 61.
    const int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days. For 1970-01-01 the era is 4 and doe is 135080, so 584388 +
    // 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

CivilDate CivilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365, so the last day of a leap year does not
    // spill into the next one.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the ordinary year, undoing the shift made in DaysFromCivil.
    return CivilDate{yoe + era * 400 + (m <= 2), m, d};
}

int64_t PeriodId(ResetPeriod period, int64_t unix_s) {
    const int64_t days = DayIndex(unix_s);
    switch (period) {
        case ResetPeriod::Never:
            return 0;
        case ResetPeriod::Daily:
            return days;
        // 1970-01-01 was a Thursday; shifting by 3 days makes weeks start on Monday.
        case ResetPeriod::Weekly:
            // Day 0 gives 3 / 7 = week 0; Monday 1970-01-05 is day 4 and gives 7 / 7 = week 1.
            return FloorDiv(days + 3, 7);
        case ResetPeriod::Monthly: {
            const CivilDate c = CivilFromDays(days);
            // February 2024 is 2024 * 12 + 1 = 24289.
            return c.year * 12 + (c.month - 1);
        }
    }
    return 0;
}

int64_t PeriodStart(ResetPeriod period, int64_t id) {
    switch (period) {
        case ResetPeriod::Never:
            return 0;
        case ResetPeriod::Daily:
            return id * 86400;
        case ResetPeriod::Weekly:
            // Week 1 starts on day 1 * 7 - 3 = 4, the Monday from which PeriodId counts it.
            return (id * 7 - 3) * 86400;
        case ResetPeriod::Monthly: {
            const int64_t year = FloorDiv(id, 12);
            // The floored year leaves a remainder of 0 to 11: 24289 gives 2024 and 1, so month 2.
            const int month = static_cast<int>(id - year * 12) + 1;
            return DaysFromCivil(year, month, 1) * 86400;
        }
    }
    return 0;
}

std::optional<int64_t> NextReset(ResetPeriod period, int64_t unix_s) {
    if (period == ResetPeriod::Never)
        return std::nullopt;
    return PeriodStart(period, PeriodId(period, unix_s) + 1);
}

std::string FormatIsoUtc(int64_t unix_s) {
    const int64_t days = DayIndex(unix_s);
    // Stays within 0 to 86399 before 1970 too: -1 is day -1, second 86399, printed as
    // 1969-12-31T23:59:59Z.
    const int64_t secs = unix_s - days * 86400;
    const CivilDate c = CivilFromDays(days);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02lld:%02lld:%02lldZ", static_cast<long long>(c.year),
                  c.month, c.day, static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                  static_cast<long long>(secs % 60));
    return buf;
}

std::string FormatIsoOffset(int64_t unix_ms) {
    const int64_t unix_s = FloorDiv(unix_ms, 1000);
    // The remainder is never negative: 1500 ms gives .500000, and -1 ms gives second -1 with
    // .999000.
    const int64_t micros = (unix_ms - unix_s * 1000) * 1000;
    std::string base = FormatIsoUtc(unix_s);
    base.pop_back();  // drop the Z
    char buf[32];
    std::snprintf(buf, sizeof buf, ".%06lld+00:00", static_cast<long long>(micros));
    return base + buf;
}

// Negative input shows as zero, and hours do not wrap at a day: 90061 becomes 25:01:01.
std::string FormatDuration(int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return buf;
}

}  // namespace pebble
