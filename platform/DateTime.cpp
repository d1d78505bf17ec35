/*
 * Converts between microsecond counts, calendar fields and fixed-format text. Calendar work goes
 * through a day number counted from 0001-01-01, with DaysFromCivil and CivilFromDays as inverses,
 * and both date parsers rely on DateTime::FromCivil for the range checks. Moments in time arrive
 * as Unix microseconds and reach the wall clock through LocalFromUnixMicros, where the zone's
 * offset is looked up. The replaceable clock is shared by all threads and guarded by clockMutex.
 */
#include "platform/DateTime.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "engine/ClassSlot.h"

namespace platform {
namespace {

// Days from 0001-01-01 to the civil date (proleptic Gregorian), after H. Hinnant's days_from_civil.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from 1 March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The fraction gives the days before each month, counted from March: 0 for March, 155 / 5 = 31
    // for April, 308 / 5 = 61 for May.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    constexpr int64_t kEpochToYear1 = 719162;  // days from 0001-01-01 to 1970-01-01
    // An era is 400 years, or 146097 days. For 0001-01-01 the era is 0 and doe is 306, so the sum
    // is 306 - 719468 + 719162 = 0.
    return era * 146097 + doe - 719468 + kEpochToYear1;
}

struct Civil {
    int year, month, day;
};

// Undoes DaysFromCivil step by step. Day 0 gives z = 306, year 0 counted from March, mp = 10 and d
// = 1, which reads as 1 January of year 1.
Civil CivilFromDays(int64_t days) {
    int64_t z = days - 719162 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// The month must be 1 to 12, as it indexes the table directly.
int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Exactly `width` decimal digits at text[pos].
std::optional<int> Digits(std::string_view text, std::size_t pos, std::size_t width) {
    if (pos + width > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        // Signs and spaces are refused too, which number parsers in the standard library may let
        // through.
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Guards deviceClock, which may be replaced while another thread reads the time.
std::mutex clockMutex;
std::function<int64_t()> deviceClock;

int64_t SystemUnixMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

TimeSpan TimeSpan::FromSeconds(double seconds) {
    // Rounds to the nearest microsecond, so a product that lands just under a whole number doesn't
    // lose one.
    return {static_cast<int64_t>(std::llround(seconds * kSecond))};
}

TimeSpan TimeSpan::FromMilliseconds(double ms) {
    return {static_cast<int64_t>(std::llround(ms * 1000.0))};
}

std::optional<DateTime> DateTime::FromCivil(int year, int month, int day, int hour, int minute, int second) {
    // The month is checked before DaysInMonth runs, which keeps its table index in range. A leap
    // second, :60, is refused.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    const int64_t days = DaysFromCivil(year, month, day);
    return DateTime{days * TimeSpan::kDay + ((hour * 60 + minute) * 60 + second) * TimeSpan::kSecond};
}

int DateTime::Year() const {
    return CivilFromDays(micros / TimeSpan::kDay).year;
}
int DateTime::Month() const {
    return CivilFromDays(micros / TimeSpan::kDay).month;
}
int DateTime::Day() const {
    return CivilFromDays(micros / TimeSpan::kDay).day;
}

std::string FormatGeneral(DateTime t) {
    const Civil c = CivilFromDays(t.micros / TimeSpan::kDay);
    const TimeSpan tod = t.TimeOfDay();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", c.month, c.day, c.year, tod.Hours(),
                  tod.Minutes(), tod.Seconds());
    return buf;
}

std::optional<DateTime> ParseGeneral(std::string_view text) {
    // The length and separators are checked first, so the fixed positions below all lie inside the
    // text. The range checks are left to FromCivil.
    if (text.size() != 19 || text[2] != '/' || text[5] != '/' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':') {
        return std::nullopt;
    }
    auto mo = Digits(text, 0, 2), d = Digits(text, 3, 2), y = Digits(text, 6, 4);
    auto h = Digits(text, 11, 2), mi = Digits(text, 14, 2), s = Digits(text, 17, 2);
    if (!mo || !d || !y || !h || !mi || !s) {
        return std::nullopt;
    }
    return DateTime::FromCivil(*y, *mo, *d, *h, *mi, *s);
}

std::optional<DateTime> ParseIsoToLocal(std::string_view text) {
    // yyyy-mm-ddThh:mm:ss[.f+](Z|±hh:mm)
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2);
    auto h = Digits(text, 11, 2), mi = Digits(text, 14, 2), s = Digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s) {
        return std::nullopt;
    }
    std::optional<DateTime> wall = DateTime::FromCivil(*y, *mo, *d, *h, *mi, *s);
    if (!wall) {
        return std::nullopt;
    }
    // The fixed part, up to the seconds, ends at index 19; what follows is an optional fraction
    // and a required zone.
    std::size_t pos = 19;
    int64_t fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int64_t scale = 100000;
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // The first digit is worth 100000 microseconds, so ".5" adds 500000. From the seventh
            // digit on the scale is 0, and further digits are read but add nothing.
            fraction += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) {
            return std::nullopt;
        }
    }
    int64_t offsetMinutes = 0;
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z') && pos + 1 == text.size()) {
        offsetMinutes = 0;
    } else if (pos + 6 == text.size() && (text[pos] == '+' || text[pos] == '-') && text[pos + 3] == ':') {
        auto oh = Digits(text, pos + 1, 2), om = Digits(text, pos + 4, 2);
        if (!oh || !om || *oh > 23 || *om > 59) {
            return std::nullopt;
        }
        // The sign covers hours and minutes together: "-03:30" is -210 minutes.
        offsetMinutes = (*oh * 60 + *om) * (text[pos] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // The offset is how far the written time runs ahead of UTC, so it is subtracted: 10:00 at
    // +01:00 is 09:00 UTC.
    const int64_t utcMicros = wall->micros + fraction - offsetMinutes * 60 * TimeSpan::kSecond;
    // Moves from the year 1 count to the Unix count that LocalFromUnixMicros takes.
    const int64_t epoch = DaysFromCivil(1970, 1, 1) * TimeSpan::kDay;
    return LocalFromUnixMicros(utcMicros - epoch);
}

std::optional<TimeSpan> ParseTimeOfDay(std::string_view text) {
    // One or two digits per field, as a clock reading may be written either way.
    int fields[3] = {0, 0, 0};
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t start = pos;
        int value = 0;
        // Stops after two digits, so in "123:00:00" the 3 stands where a colon must be and the
        // text is refused.
        while (pos < text.size() && pos - start < 2 && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + (text[pos] - '0');
            ++pos;
        }
        if (pos == start) {
            return std::nullopt;
        }
        fields[i] = value;
        if (i < 2) {
            if (pos >= text.size() || text[pos] != ':') {
                return std::nullopt;
            }
            ++pos;
        }
    }
    if (pos != text.size() || fields[0] > 23 || fields[1] > 59 || fields[2] > 59) {
        return std::nullopt;
    }
    // "7:5:9" gives (7 * 60 + 5) * 60 + 9 = 25509 seconds.
    return TimeSpan{((fields[0] * 60LL + fields[1]) * 60 + fields[2]) * TimeSpan::kSecond};
}

std::string FormatTimeSpan(TimeSpan span) {
    std::string out;
    int64_t m = span.micros;
    if (m < 0) {
        // The sign is written once and the rest works on the magnitude, as each component of a
        // negative span would carry its own minus. -90061.5 seconds reads "-1.01:01:01.500000".
        out += '-';
        m = -m;
    }
    const TimeSpan a{m};
    char buf[48];
    if (a.Days() > 0) {
        std::snprintf(buf, sizeof buf, "%lld.", static_cast<long long>(a.Days()));
        out += buf;
    }
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", a.Hours(), a.Minutes(), a.Seconds());
    out += buf;
    if (const int64_t frac = m % TimeSpan::kSecond; frac != 0) {
        std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(frac));
        out += buf;
    }
    return out;
}

std::string FormatD2(int64_t a, int64_t b, int64_t c) {
    // Room for three 64-bit numbers of up to 20 characters each, two colons and the terminator.
    char buf[80];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(a),
                  static_cast<long long>(b), static_cast<long long>(c));
    return buf;
}

DateTime LocalFromUnixMicros(int64_t unixMicros) {
    // Rounds down for moments before 1970 as well: -1 microsecond belongs to second -1, where
    // plain division would give 0. The result only selects the zone offset; the full microseconds
    // go into the sum below.
    const int64_t secs = unixMicros >= 0 ? unixMicros / TimeSpan::kSecond
                                         : -((-unixMicros + TimeSpan::kSecond - 1) / TimeSpan::kSecond);
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm local{};
    localtime_r(&t, &local);
    const int64_t epoch = DaysFromCivil(1970, 1, 1) * TimeSpan::kDay;
    // tm_gmtoff: the zone's offset at that moment, daylight saving included.
    return DateTime{epoch + unixMicros + static_cast<int64_t>(local.tm_gmtoff) * TimeSpan::kSecond};
}

DateTime LocalNow() {
    std::function<int64_t()> clock;
    {
        std::lock_guard lock(clockMutex);
        // Copied under the lock but called after its release, so a clock function may itself call
        // SetDeviceClock without a deadlock.
        clock = deviceClock;
    }
    return LocalFromUnixMicros(clock ? clock() : SystemUnixMicros());
}

void SetDeviceClock(std::function<int64_t()> unixMicros) {
    std::lock_guard lock(clockMutex);
    deviceClock = std::move(unixMicros);
}

namespace {
// The callback drops a replaced clock, so LocalNow reads the system clock again.
const engine::ClassSlotReset deviceClockReset{[] { SetDeviceClock(nullptr); }};
}  // namespace

}  // namespace platform
