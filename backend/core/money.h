#pragma once
// Exact decimal amounts: PMO is kept as integer hundredths, never as binary floating point.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pebble {

// Parses "12", "12.5", "12.75" (at most two decimals, no sign, no exponent) into hundredths.
std::optional<int64_t> ParseCents(std::string_view text);
std::string FormatCents(int64_t cents);  // 1275 -> "12.75", 100 -> "1"
double CentsToNumber(int64_t cents);     // for JSON answers whose record reads a float

}  // namespace pebble
