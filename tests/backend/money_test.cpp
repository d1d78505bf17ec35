/*
 * Checks the conversion between decimal text and whole cents in both directions, from tables of
 * inputs and expected results.
 */
#include <gtest/gtest.h>

#include "backend/core/money.h"

namespace pebble {
namespace {

TEST(MoneyTest, ParsesDecimalsWithAtMostTwoPlacesExactly) {
    struct Case {
        const char* text;
        // nullopt marks text that must be refused.
        std::optional<int64_t> cents;
    };
    // A third decimal passes only when it is zero: "1.100" is exactly 110 cents, "1.001" is no
    // whole number of them. Fifteen digits are accepted and sixteen refused, although 64 bits
    // would still hold the latter.
    const Case cases[] = {
        {"0", 0},
        {"12", 1200},
        {"12.5", 1250},
        {"12.75", 1275},
        {"0.01", 1},
        {"1.10", 110},
        {"1.100", 110},
        {"1.001", std::nullopt},
        {"", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {"-1", std::nullopt},
        {"1e3", std::nullopt},
        {"1,5", std::nullopt},
        {" 1", std::nullopt},
        {"999999999999999", 99999999999999900},
        {"9999999999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseCents(c.text), c.cents) << c.text;
}

TEST(MoneyTest, FormatsWithoutTrailingZeros) {
    struct Case {
        int64_t cents;
        const char* text;
    };
    const Case cases[] = {{0, "0"},        {100, "1"},  {1250, "12.5"},
                          {1275, "12.75"}, {1, "0.01"}, {-1250, "-12.5"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatCents(c.cents), c.text) << c.cents;
    // 1275 / 100 is exact in binary, so comparing with == is sound.
    EXPECT_EQ(CentsToNumber(1275), 12.75);
}

}  // namespace
}  // namespace pebble
