/*
 * Splits a link into its target and its decoded query parameters, then answers questions about
 * them. ParseDeepLink fills target and params in the order written, keeping duplicates; Param and
 * Has search that list without regard to letter case, while IsFor compares the target exactly but
 * for a bare trailing slash.
 */
#include "platform/DeepLinkQuery.h"

#include <algorithm>
#include <cctype>

namespace platform {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // The cast matters: tolower is undefined for negative char values.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// A "%" not followed by two hexadecimal digits is kept as it is.
std::string PercentDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the string, so "%4" at the end stays as it is, while "%41"
        // becomes "A".
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool SameLetters(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> DeepLinkQuery::Param(const std::string& name) const {
    std::optional<std::string> found;
    for (const auto& [key, value] : params) {
        if (SameLetters(key, name)) {
            // A name given twice, even in different case, has no single value, so the result is
            // empty; Has still answers true.
            if (found) {
                return std::nullopt;
            }
            found = value;
        }
    }
    return found;
}

bool DeepLinkQuery::Has(const std::string& name) const {
    return std::any_of(params.begin(), params.end(),
                       [&](const auto& p) { return SameLetters(p.first, name); });
}

bool DeepLinkQuery::IsFor(const std::string& address) const {
    auto canonical = [](std::string a) {
        const std::size_t host = a.find("://");
        if (host != std::string::npos && a.size() > host + 3 && a.back() == '/' &&
            a.find('/', host + 3) == a.size() - 1) {
            a.pop_back();
        }
        return a;
    };
    return !address.empty() && canonical(target) == canonical(address);
}

DeepLinkQuery ParseDeepLink(const std::string& url) {
    DeepLinkQuery link;
    // The fragment goes first, so a '?' after '#' starts no query.
    const std::string address = url.substr(0, url.find('#'));
    const std::size_t question = address.find('?');
    link.target = address.substr(0, question);
    if (question == std::string::npos) {
        return link;
    }
    const std::string query = address.substr(question + 1);
    std::size_t start = 0;
    // start may equal the size after a trailing '&'; that gives one empty piece, which is skipped.
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string piece = query.substr(start, end - start);
        if (!piece.empty()) {
            const std::size_t eq = piece.find('=');
            // Split at the first '=' and decoded only afterwards, so "%26" and "%3D" stay part of
            // the text. "a=b=c" gives the value "b=c", and a bare "a" an empty one.
            link.params.emplace_back(
                PercentDecode(piece.substr(0, eq)),
                eq == std::string::npos ? std::string() : PercentDecode(piece.substr(eq + 1)));
        }
        start = end + 1;
    }
    return link;
}

}  // namespace platform
