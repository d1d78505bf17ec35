/*
 * Wraps OpenSSL's random generator and SHA-256 and builds UUIDs on the former; a failure that
 * OpenSSL reports goes to PEBBLE_ASSERT instead of to the caller.
 */
#include "platform/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "engine/Assert.h"

namespace platform {

std::vector<uint8_t> SecureRandomBytes(std::size_t count) {
    std::vector<uint8_t> bytes(count);
    if (count > 0) {
        const int ok = RAND_bytes(bytes.data(), static_cast<int>(count));
        PEBBLE_ASSERT(ok == 1, "the secure random source failed");
    }
    return bytes;
}

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> bytes) {
    std::array<uint8_t, 32> digest{};
    unsigned int length = 0;
    const int ok = EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    PEBBLE_ASSERT(ok == 1 && length == digest.size(), "SHA-256 failed");
    return digest;
}

std::array<uint8_t, 32> Sha256(std::string_view text) {
    // Hashes the characters as raw bytes, with no terminator, so both overloads agree on equal
    // content.
    return Sha256(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string NewUuid() {
    std::vector<uint8_t> b = SecureRandomBytes(16);
    // The masks replace only the top bits: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in byte
    // 8, which leaves 122 random bits.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += hex[b[i] >> 4];
        out += hex[b[i] & 15];
    }
    return out;
}

}  // namespace platform
