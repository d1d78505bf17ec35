#pragma once
// Secure random values and hashes (OpenSSL).
#include <optional>
#include <string>
#include <string_view>

namespace pebble {

std::string RandomHex(size_t bytes);
// Random hex for labels that must differ, not stay secret (request ids, shown to the client): a
// generator of the thread's own, seeded from the secure source, without the secure source's cost
// on every request.
std::string LabelHex(size_t bytes);
std::string RandomToken(size_t bytes);  // base64url without padding
std::string Sha256Hex(std::string_view data);
std::string Sha256Base64Url(std::string_view data);
std::string Base64Url(std::string_view bytes);
// Standard Base64 (with padding) back to bytes; nothing for text that is not Base64.
std::optional<std::string> FromBase64(std::string_view text);
// Constant-time comparison for secrets.
bool SecretEquals(std::string_view a, std::string_view b);
// RFC 7636 S256: BASE64URL(SHA256(ASCII(verifier))) == challenge.
bool PkceS256Matches(std::string_view verifier, std::string_view challenge);

}  // namespace pebble
