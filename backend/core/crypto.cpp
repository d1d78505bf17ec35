/*
 * Turns random bytes and SHA-256 digests into text, and checks secrets and PKCE verifiers against
 * what is expected. The private helpers work on raw bytes in a std::string, zero bytes included,
 * and the public functions pass their result through Hex or Base64Url. A failure of the random
 * source or of the hash aborts the process, so callers have no error to handle; bad input from
 * outside comes back as nullopt or false instead. The functions share no mutable state between
 * threads: the digest context and the label generator belong to one thread each.
 */
#include "backend/core/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "backend/core/result.h"

namespace pebble {
namespace {
std::string RandomBytes(size_t n) {
    std::string out(n, '\0');
    const int rc = RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n));
    // Stopping here keeps a failed call from handing out the zero-filled buffer as a random value.
    BACKEND_ASSERT(rc == 1, "secure random source failed");
    return out;
}
std::string Sha256Raw(std::string_view data) {
    // The digest is fetched once and each thread keeps its context: the one-shot SHA256() fetches
    // the algorithm from the provider store (shared locks) for every hash, one per request.
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    thread_local const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(),
                                                                              EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Initialising resets the context, so nothing of the thread's previous hash carries over. The
    // chain stops at the first failure, so a null digest or context reaches the assertion below
    // and not OpenSSL.
    const bool ok = md && ctx && EVP_DigestInit_ex2(ctx.get(), md, nullptr) == 1 &&
                    EVP_DigestUpdate(ctx.get(), data.data(), data.size()) == 1 &&
                    EVP_DigestFinal_ex(ctx.get(), digest, &size) == 1;
    BACKEND_ASSERT(ok && size == SHA256_DIGEST_LENGTH, "sha-256 failed");
    return std::string(reinterpret_cast<char*>(digest), size);
}
std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The loop variable is unsigned because a signed char of 0x80 or more would shift to a
    // negative index. Byte 0xAF gives digits[10] and digits[15], "af".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}
}  // namespace

std::string RandomHex(size_t bytes) {
    return Hex(RandomBytes(bytes));
}
std::string LabelHex(size_t bytes) {
    // The initialiser runs on a thread's first call. Later output of this generator can be worked
    // out from enough earlier output, so tokens must come from RandomToken instead.
    thread_local std::mt19937_64 generator = [] {
        uint64_t seed = 0;
        const int rc = RAND_bytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed);
        BACKEND_ASSERT(rc == 1, "secure random source failed");
        return std::mt19937_64(seed);
    }();
    std::string raw(bytes, '\0');
    for (size_t i = 0; i < bytes; i += sizeof(uint64_t)) {
        const uint64_t v = generator();
        // The last round copies just what is left: for 12 bytes, the second round takes 4 of the 8
        // generated, and raw is not overrun.
        std::memcpy(raw.data() + i, &v, std::min(sizeof v, bytes - i));
    }
    return Hex(raw);
}
std::string RandomToken(size_t bytes) {
    // 32 bytes become 43 characters: ten groups of three give 40, and the two bytes left over give
    // 3.
    return Base64Url(RandomBytes(bytes));
}
std::string Sha256Hex(std::string_view data) {
    return Hex(Sha256Raw(data));
}
std::string Sha256Base64Url(std::string_view data) {
    return Base64Url(Sha256Raw(data));
}

std::optional<std::string> FromBase64(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    // Four characters hold at most three bytes, so the buffer has room for the whole decode,
    // padding included.
    std::string out(text.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the padding's bytes too.
    size_t size = static_cast<size_t>(n);
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        --size;
    out.resize(size);
    return out;
}

std::string Base64Url(std::string_view bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for input shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(table[(v >> 18) & 63]);
        out.push_back(table[(v >> 12) & 63]);
        out.push_back(table[(v >> 6) & 63]);
        out.push_back(table[v & 63]);
    }
    const size_t rest = bytes.size() - i;
    // One byte left over fills two characters, the low four bits of the second being zero: 0x4D
    // gives indexes 19 and 16, "TQ". Two bytes left over fill three characters in the same way. No
    // '=' is added.
    if (rest == 1) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out.push_back(table[(v >> 18) & 63]);
        out.push_back(table[(v >> 12) & 63]);
    } else if (rest == 2) {
        const unsigned v =
            (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out.push_back(table[(v >> 18) & 63]);
        out.push_back(table[(v >> 12) & 63]);
        out.push_back(table[(v >> 6) & 63]);
    }
    return out;
}

bool SecretEquals(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must agree
    // first. Only the contents are compared in constant time; a difference in length shows at
    // once.
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool PkceS256Matches(std::string_view verifier, std::string_view challenge) {
    // RFC 7636 section 4.1: 43 to 128 characters from the unreserved set.
    if (verifier.size() < 43 || verifier.size() > 128)
        return false;
    for (char c : verifier) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '.' || c == '_' || c == '~';
        if (!ok)
            return false;
    }
    // The digest's 32 bytes encode to 43 characters, so a challenge sent with '=' padding, or as
    // hex, fails on its length.
    return SecretEquals(Sha256Base64Url(verifier), challenge);
}

}  // namespace pebble
