#pragma once
// A deep link read as an address: the part before "?" that names where it goes, and the query's
// parameters, percent-decoded. Callers check the target and read the parameters from this, never
// by searching the link's text, so a parameter cannot hide inside another one's value.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct DeepLinkQuery {
    std::string target;  // "pebble://zbd-callback", without query or fragment
    std::vector<std::pair<std::string, std::string>> params;  // in order, decoded

    // The value of `name` (letter case ignored) when it appears exactly once; nullopt when it is
    // absent or repeated, since a repeated one could mean either value.
    std::optional<std::string> Param(const std::string& name) const;
    // Whether `name` (letter case ignored) appears at all.
    bool Has(const std::string& name) const;
    // Whether the link goes to `address` (compared exactly, but for the empty path after the host
    // that may be written "/": "pebble://zbd-callback/" is "pebble://zbd-callback").
    bool IsFor(const std::string& address) const;
};

// Splits `url` at "?" and "#" (the fragment is dropped) and its query at "&" and the first "=".
// "%XX" is decoded; "+" stays a plus, as RFC 3986 reads it.
DeepLinkQuery ParseDeepLink(const std::string& url);

}  // namespace platform
