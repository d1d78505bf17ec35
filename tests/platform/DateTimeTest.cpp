/*
 * Checks parsing and formatting of dates, times of day and spans, the reading of ISO text as local
 * time, and the replaceable device clock. The general date text carries no zone, so its tests run
 * in whatever zone the machine has. Tests that depend on the zone use ZoneTest, which changes TZ
 * for the whole process and restores it. Times and spans count in microseconds.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>

namespace {

// Runs a test in a fixed zone and restores the machine's afterwards.
class ZoneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An absent TZ leaves saved_ without a value, so TearDown can unset it again. Setting it
        // to an empty string instead would mean UTC to the C library.
        if (const char* tz = getenv("TZ")) {
            saved_ = tz;
        }
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // Makes the C library read TZ again; without it, conversions such as localtime_r may keep
        // using the test's zone.
        tzset();
        // The clock is process-wide too, so one left behind would change the time in later tests.
        platform::SetDeviceClock(nullptr);
    }
    static void Zone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    std::optional<std::string> saved_;
};

// Dereferences the result without a check, so the arguments must name a real date and time.
platform::DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return *platform::DateTime::FromCivil(y, mo, d, h, mi, s);
}

TEST(DateTimeTest, GeneralPatternRoundTrips) {
    struct Row {
        platform::DateTime t;
        std::string text;
    };
    const Row rows[] = {
        {platform::DateTime{}, "01/01/0001 00:00:00"},
        {At(2024, 12, 18, 14, 5, 9), "12/18/2024 14:05:09"},
        {At(2025, 1, 2), "01/02/2025 00:00:00"},
        {At(2024, 2, 29, 23, 59, 59), "02/29/2024 23:59:59"},
        {At(9999, 12, 31, 23, 59, 59), "12/31/9999 23:59:59"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(platform::FormatGeneral(r.t), r.text);
        ASSERT_TRUE(platform::ParseGeneral(r.text)) << r.text;
        EXPECT_EQ(*platform::ParseGeneral(r.text), r.t) << r.text;
    }
    // Sub-second parts are dropped by the text.
    EXPECT_EQ(platform::FormatGeneral(At(2024, 1, 1) + platform::TimeSpan{999'999}), "01/01/2024 00:00:00");
}

TEST(DateTimeTest, ParseGeneralRefusesOtherShapes) {
    // Fields have a fixed width, the day must exist in its month, hour 24 is refused, and so is a
    // single trailing space.
    for (const char* text : {"", "1/2/2025 00:00:00", "02/30/2024 00:00:00", "12/18/2024 24:00:00",
                             "12/18/2024T14:05:09", "12/18/2024 14:05:09 ", "ab/cd/efgh ij:kl:mn"}) {
        EXPECT_FALSE(platform::ParseGeneral(text)) << text;
    }
}

TEST_F(ZoneTest, IsoTextIsReadOnTheLocalClock) {
    Zone("UTC");
    EXPECT_EQ(*platform::ParseIsoToLocal("2024-03-04T10:00:00.000000+00:00"), At(2024, 3, 4, 10));
    // The offset is subtracted to reach UTC: 10:00 at +02:30 is 07:30. In the next check 23:30 at
    // -01:00 becomes 00:30 and crosses into the new year.
    EXPECT_EQ(*platform::ParseIsoToLocal("2024-03-04T10:00:00+02:30"), At(2024, 3, 4, 7, 30));
    EXPECT_EQ(*platform::ParseIsoToLocal("2024-12-31T23:30:00-01:00"), At(2025, 1, 1, 0, 30));
    // The digits are a decimal fraction, so .5 is 500,000 microseconds, not 5.
    EXPECT_EQ(platform::ParseIsoToLocal("2024-03-04T10:00:00.5Z")->micros,
              At(2024, 3, 4, 10).micros + 500'000);
    Zone("Europe/Berlin");  // +01:00 in winter, +02:00 in summer
    EXPECT_EQ(*platform::ParseIsoToLocal("2024-01-15T10:00:00Z"), At(2024, 1, 15, 11));
    EXPECT_EQ(*platform::ParseIsoToLocal("2024-07-15T10:00:00Z"), At(2024, 7, 15, 12));
    // A zone is required, a numeric offset needs its colon, and a decimal point needs a digit
    // after it.
    for (const char* bad : {"", "2024-03-04", "2024-03-04T10:00:00", "2024-13-04T10:00:00Z",
                            "2024-03-04T10:00:00+0200", "2024-03-04T10:00:00.Z", "not a date at all!!"}) {
        EXPECT_FALSE(platform::ParseIsoToLocal(bad)) << bad;
    }
}

TEST(DateTimeTest, TimesOfDayAndSpans) {
    EXPECT_EQ(platform::ParseTimeOfDay("14:05:09")->micros,
              (14 * 3600 + 5 * 60 + 9) * platform::TimeSpan::kSecond);
    // Single digits are accepted here, unlike in ParseGeneral.
    EXPECT_EQ(platform::ParseTimeOfDay("2:0:0")->TotalSeconds(), 7200);
    for (const char* bad : {"", "24:00:00", "10:60:00", "10:00", "10:00:00:00", "-1:00:00", "ab:cd:ef"}) {
        EXPECT_FALSE(platform::ParseTimeOfDay(bad)) << bad;
    }
    struct Row {
        int64_t seconds;
        std::string text;
    };
    // 90061 seconds are 86400 + 3661, one day and 01:01:01, so the day goes in front with a dot. A
    // minus sign applies to the whole span.
    const Row rows[] = {{0, "00:00:00"}, {3600, "01:00:00"}, {90061, "1.01:01:01"}, {-61, "-00:01:01"}};
    for (const Row& r : rows) {
        EXPECT_EQ(platform::FormatTimeSpan({r.seconds * platform::TimeSpan::kSecond}), r.text);
    }
    EXPECT_EQ(platform::FormatTimeSpan(platform::TimeSpan::FromMilliseconds(1500)), "00:00:01.500000");
    EXPECT_EQ(platform::FormatD2(1, 2, 345), "01:02:345");
}

TEST_F(ZoneTest, TheDeviceClockCanBeMoved) {
    Zone("UTC");
    // The clock returns microseconds since the Unix epoch; this value is 10:00 UTC on 4 March
    // 2024.
    platform::SetDeviceClock([] { return int64_t{1709546400} * 1'000'000; });
    EXPECT_EQ(platform::LocalNow(), At(2024, 3, 4, 10));
}

}  // namespace
