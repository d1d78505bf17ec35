#pragma once
// Secure random bytes, SHA-256 and random identifiers, through OpenSSL.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// `count` bytes from the operating system's secure random source. Aborts when the source fails:
// a login must never go on with predictable values.
std::vector<uint8_t> SecureRandomBytes(std::size_t count);

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> bytes);
std::array<uint8_t, 32> Sha256(std::string_view text);

// A random (version 4) UUID: 36 characters, lower-case hexadecimal in groups 8-4-4-4-12.
std::string NewUuid();

}  // namespace platform
