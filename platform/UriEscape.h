#pragma once
// Percent-encoding of a text for a URL path segment or query value: every byte but the RFC 3986
// unreserved characters becomes %XX.

#include <string>

namespace platform {

std::string EscapeUriComponent(const std::string& text);

}  // namespace platform
