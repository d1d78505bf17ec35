/*
 * Reads a result column as a number or as text, converting between the two; NULL gives 0 or an
 * empty string.
 */
#include <cstdlib>

#include "backend/store/database.h"

namespace pebble {

int64_t Row::Int(size_t i) const {
    const Value& v = cols.at(i);
    if (const auto* n = std::get_if<int64_t>(&v))
        return *n;
    // Parsing stops at the first character that cannot continue the number: "2.5" gives 2, "abc"
    // gives 0.
    if (const auto* s = std::get_if<std::string>(&v))
        return std::strtoll(s->c_str(), nullptr, 10);
    return 0;
}

std::string Row::Text(size_t i) const {
    const Value& v = cols.at(i);
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    if (const auto* n = std::get_if<int64_t>(&v))
        return std::to_string(*n);
    return {};
}

}  // namespace pebble
