/*
 * Checks SHA-256 against known digests, written as Base64 to keep the table readable. Random bytes
 * and UUIDs have no predictable value, so they are checked by length, shape and the absence of
 * repeats.
 */
#include "platform/Crypto.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/Base64.h"

namespace {

TEST(CryptoTest, Sha256MatchesKnownDigests) {
    struct Row {
        std::string input, base64;
    };
    const Row rows[] = {
        {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
        {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
        // RFC 7636, appendix B: the challenge is this digest of the verifier.
        {"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw+cM="},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(platform::Base64Encode(platform::Sha256(r.input)), r.base64) << r.input;
    }
}

TEST(CryptoTest, RandomBytesAndUuidsDiffer) {
    EXPECT_EQ(platform::SecureRandomBytes(32).size(), 32u);
    EXPECT_NE(platform::SecureRandomBytes(32), platform::SecureRandomBytes(32));
    // The fixed 4 is the version digit of a random UUID. The digit after the third dash is 8, 9, a
    // or b because its top two bits must be 10.
    const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string id = platform::NewUuid();
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
