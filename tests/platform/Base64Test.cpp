/*
 * Pins Base64 in both directions to the standard alphabet with required padding, and checks that
 * the decoder gives no value at all for malformed text.
 */
#include "platform/Base64.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Base64, EncodesAndDecodesStandardVectors) {
    struct Case {
        const char* plain;
        const char* encoded;
    };
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}}) {
        EXPECT_EQ(platform::Base64Encode(Bytes(c.plain)), c.encoded) << c.plain;
        EXPECT_EQ(platform::Base64Decode(c.encoded), Bytes(c.plain)) << c.encoded;
    }
}

TEST(Base64, UsesPlusAndSlashForHighValues) {
    // The 24 bits split into 111110 111111 111110 111111, that is 62, 63, 62, 63, the two values
    // written as + and /.
    std::vector<uint8_t> bytes = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(platform::Base64Encode(bytes), "+/+/");
    EXPECT_EQ(platform::Base64Decode("+/+/"), bytes);
}

TEST(Base64, RefusesMalformedText) {
    // Covers missing and surplus padding, text after padding, the URL-safe - and _, and whitespace
    // at either end.
    for (const char* text :
         {"Zg", "Zg=", "Zm9", "Z===", "Zg==Zm8=", "Zm-v", "Zm_v", "Zm9v\n", " Zm9v", "Zm=v"}) {
        EXPECT_FALSE(platform::Base64Decode(text).has_value()) << text;
    }
}

}  // namespace
