#pragma once
// Standard Base64 (RFC 4648 alphabet, '=' padding) for values kept in the stored settings.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string Base64Encode(std::span<const uint8_t> bytes);
// Strict: the length must be a multiple of four, padding only at the end, no other characters.
// Returns nullopt for anything else.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

}  // namespace platform
