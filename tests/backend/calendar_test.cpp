#include <gtest/gtest.h>

#include "backend/core/calendar.h"

namespace pebble {
namespace {

int64_t At(int64_t y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    return DaysFromCivil(y, m, d) * 86400 + hh * 3600 + mm * 60 + ss;
}

TEST(CalendarTest, NextResetAtPeriodBoundaries) {
    struct Case {
        const char* what;
        ResetPeriod period;
        int64_t now;
        int64_t next;
    };
    const Case cases[] = {
        {"last second of a day", ResetPeriod::Daily, At(2024, 3, 4, 23, 59, 59), At(2024, 3, 5)},
        {"the reset second itself starts the new day", ResetPeriod::Daily, At(2024, 3, 5), At(2024, 3, 6)},
        {"end of a year", ResetPeriod::Daily, At(2024, 12, 31, 12), At(2025, 1, 1)},
        {"Sunday night ends the week", ResetPeriod::Weekly, At(2024, 3, 10, 23, 59, 59), At(2024, 3, 11)},
        {"Monday 00:00 starts a new week", ResetPeriod::Weekly, At(2024, 3, 11), At(2024, 3, 18)},
        {"midweek", ResetPeriod::Weekly, At(2024, 3, 13, 8), At(2024, 3, 18)},
        {"week across a year end", ResetPeriod::Weekly, At(2024, 12, 31), At(2025, 1, 6)},
        {"leap day, daily", ResetPeriod::Daily, At(2024, 2, 29, 10), At(2024, 3, 1)},
        {"leap day, monthly", ResetPeriod::Monthly, At(2024, 2, 29, 23, 59, 59), At(2024, 3, 1)},
        {"february of a common year", ResetPeriod::Monthly, At(2023, 2, 28, 12), At(2023, 3, 1)},
        {"the 1st at 00:00 starts the month", ResetPeriod::Monthly, At(2024, 3, 1), At(2024, 4, 1)},
        {"end of december", ResetPeriod::Monthly, At(2024, 12, 31, 23, 59, 59), At(2025, 1, 1)},
        {"before 1970", ResetPeriod::Weekly, At(1969, 12, 31), At(1970, 1, 5)},
    };
    for (const Case& c : cases) {
        auto next = NextReset(c.period, c.now);
        ASSERT_TRUE(next.has_value()) << c.what;
        EXPECT_EQ(*next, c.next) << c.what << ": " << FormatIsoUtc(*next);
        EXPECT_EQ(PeriodId(c.period, c.now) + 1, PeriodId(c.period, c.next)) << c.what;
        EXPECT_EQ(PeriodId(c.period, c.next - 1), PeriodId(c.period, c.now)) << c.what;
    }
    EXPECT_FALSE(NextReset(ResetPeriod::Never, At(2024, 3, 4)).has_value());
}

TEST(CalendarTest, FormatsUtcTimes) {
    EXPECT_EQ(FormatIsoUtc(At(2024, 2, 29, 7, 5, 9)), "2024-02-29T07:05:09Z");
    EXPECT_EQ(FormatIsoOffset(At(2024, 2, 29, 7, 5, 9) * 1000 + 250), "2024-02-29T07:05:09.250000+00:00");
    EXPECT_EQ(FormatDuration(3 * 3600 + 4 * 60 + 5), "03:04:05");
}

}  // namespace
}  // namespace pebble
