/*
 * Splits a query string or form body on "&" and "=" before decoding the pieces, so an escaped
 * separator (%26, %3D) stays inside its name or value.
 */
#include "backend/http/url.h"

namespace pebble {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string DecodeUrl(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escape needs two characters after the '%', so a final "%4" is copied as is. After a
        // malformed one the scan resumes at the very next character: "%%41" gives "%A".
        if (c == '%' && i + 2 < text.size()) {
            const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += plus_is_space && c == '+' ? ' ' : c;
    }
    return out;
}

void ParseQuery(std::string_view text, std::map<std::string, std::string>& out) {
    size_t i = 0;
    while (i < text.size()) {
        size_t amp = text.find('&', i);
        if (amp == std::string_view::npos)
            amp = text.size();
        const std::string_view pair = text.substr(i, amp - i);
        i = amp + 1;
        if (pair.empty())
            continue;
        const size_t eq = pair.find('=');
        // Without '=', eq is npos and substr takes the whole pair as the name. Only the first '='
        // splits: "a=b=c" gives a the value "b=c".
        std::string name = DecodeUrl(pair.substr(0, eq), true);
        std::string value =
            eq == std::string_view::npos ? std::string() : DecodeUrl(pair.substr(eq + 1), true);
        out.emplace(std::move(name), std::move(value));
    }
}

}  // namespace pebble
