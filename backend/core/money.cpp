/*
 * Converts amounts between decimal text and integer hundredths, digit by digit, so no rounding
 * enters; a double appears only in CentsToNumber, for output. ParseCents takes no sign, so a
 * negative amount written by FormatCents does not read back.
 */
#include "backend/core/money.h"

#include <cstdio>

namespace pebble {

std::optional<int64_t> ParseCents(std::string_view text) {
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    int64_t whole = 0;
    size_t i = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        whole = whole * 10 + (text[i] - '0');
    }
    if (digits == 0 || digits > 15)
        return std::nullopt;
    int64_t frac = 0;
    if (i < text.size()) {
        if (text[i] != '.')
            return std::nullopt;
        ++i;
        size_t fd = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++fd) {
            // Zeros past the second decimal change nothing and are accepted: "12.500" is 1250,
            // while "12.505" is refused and not rounded.
            if (fd < 2)
                frac = frac * 10 + (text[i] - '0');
            else if (text[i] != '0')
                return std::nullopt;  // more than two significant decimals
        }
        // Refuses "12." and anything after the decimals, such as "12.5x".
        if (fd == 0 || i != text.size())
            return std::nullopt;
        // A single decimal means tenths: "12.5" has frac 5, which becomes 50, for 1250 in all.
        if (fd == 1)
            frac *= 10;
    }
    return whole * 100 + frac;
}

std::string FormatCents(int64_t cents) {
    const bool negative = cents < 0;
    // Negating as unsigned also works for the smallest int64_t, whose magnitude does not fit in an
    // int64_t.
    const unsigned long long abs =
        negative ? 0ULL - static_cast<unsigned long long>(cents) : static_cast<unsigned long long>(cents);
    char buf[48];
    // Trailing zeros are dropped, but a zero right after the point is kept: 1200 gives "12", 1250
    // "12.5" and 1205 "12.05".
    if (abs % 100 == 0) {
        std::snprintf(buf, sizeof buf, "%s%llu", negative ? "-" : "", abs / 100);
    } else if (abs % 10 == 0) {
        std::snprintf(buf, sizeof buf, "%s%llu.%llu", negative ? "-" : "", abs / 100, abs % 100 / 10);
    } else {
        std::snprintf(buf, sizeof buf, "%s%llu.%02llu", negative ? "-" : "", abs / 100, abs % 100);
    }
    return buf;
}

double CentsToNumber(int64_t cents) {
    return static_cast<double>(cents) / 100.0;
}

}  // namespace pebble
