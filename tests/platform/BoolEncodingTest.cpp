/*
 * Pins how booleans are kept in preferences: a single flag as the integer 0 or 1, a list as Base64
 * text over a tag byte 2, a four-byte count with the low byte first, and the flags packed eight to
 * a byte from the lowest bit up. Each test has its own in-memory store, so keys can be reused
 * between tests. Lists are checked both as stored and as read back. An absent key gives the
 * caller's default, while a damaged list gives an empty one and a log line.
 */
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "platform/Base64.h"
#include "platform/Prefs.h"

namespace {

using platform::Prefs;

TEST(BoolFlag, IsTheIntegerOneOrZero) {
    auto prefs = Prefs::OpenInMemory();
    // Nothing is stored yet, so the default comes back, whichever it is.
    EXPECT_TRUE(platform::GetBool(*prefs, "_vibration", true));
    EXPECT_FALSE(platform::GetBool(*prefs, "_vibration", false));
    platform::SetBool(*prefs, "_vibration", false);
    // The fallback -1 is neither flag value, so getting 0 proves that the key was really written.
    EXPECT_EQ(prefs->GetInt("_vibration", -1), 0);
    EXPECT_FALSE(platform::GetBool(*prefs, "_vibration", true));
    platform::SetBool(*prefs, "_vibration", true);
    EXPECT_EQ(prefs->GetInt("_vibration", -1), 1);
    EXPECT_TRUE(platform::GetBool(*prefs, "_vibration", false));
}

// The fields are one list at three stages, so a failure shows whether the packing or the Base64
// step went wrong.
struct Encoding {
    std::vector<bool> flags;
    std::vector<uint8_t> bytes;
    const char* text;
};

class BoolListEncoding : public testing::TestWithParam<Encoding> {};

TEST_P(BoolListEncoding, StoresTagCountAndPackedFlags) {
    auto prefs = Prefs::OpenInMemory();
    platform::SetBoolArray(*prefs, "vehicleBought", GetParam().flags);
    std::string stored = prefs->GetString("vehicleBought");
    EXPECT_EQ(stored, GetParam().text);
    // An optional without a value never equals a vector, so text that fails to decode fails here
    // too.
    EXPECT_EQ(platform::Base64Decode(stored), GetParam().bytes);
    // The stored count wins over the requested length.
    EXPECT_EQ(platform::GetBoolArray(*prefs, "vehicleBought", 3, true), GetParam().flags);
}

// Sets indexes 0, 3, 6 and so on. The step does not divide eight, so neighbouring flag bytes
// differ and a swapped bit or byte order shows: 17 flags pack to 0x49 (bits 0, 3, 6), 0x92 (bits
// 1, 4, 7) and 0x00.
std::vector<bool> EveryThird(size_t n) {
    std::vector<bool> flags(n);
    for (size_t i = 0; i < n; i += 3) {
        flags[i] = true;
    }
    return flags;
}

INSTANTIATE_TEST_SUITE_P(
    Prefs, BoolListEncoding,
    testing::Values(Encoding{{}, {2, 0, 0, 0, 0}, "AgAAAAA="},
                    Encoding{{true}, {2, 1, 0, 0, 0, 0x01}, "AgEAAAAB"},
                    Encoding{std::vector<bool>(8, true), {2, 8, 0, 0, 0, 0xFF}, "AggAAAD/"},
                    // Nine flags take seven bytes: the ninth sits in bit 0 of a second flag byte.
                    Encoding{{true, false, false, false, false, false, false, false, true},
                             {2, 9, 0, 0, 0, 0x01, 0x01},
                             "AgkAAAABAQ=="},
                    Encoding{std::vector<bool>(9, false), {2, 9, 0, 0, 0, 0x00, 0x00}, "AgkAAAAAAA=="},
                    Encoding{EveryThird(17), {2, 17, 0, 0, 0, 0x49, 0x92, 0x00}, "AhEAAABJkgA="}),
    // Named by the flags, as 0 and 1.
    [](const testing::TestParamInfo<Encoding>& p) {
        // The test framework needs names that are unique and made of letters, digits and
        // underscores, so two rows with the same flags would clash.
        std::string name = "Flags_";
        for (bool flag : p.param.flags) {
            name += flag ? '1' : '0';
        }
        return p.param.flags.empty() ? std::string("NoFlags") : name;
    });

TEST(BoolList, AbsentKeyGivesTheRequestedLengthOfTheDefault) {
    auto prefs = Prefs::OpenInMemory();
    EXPECT_EQ(platform::GetBoolArray(*prefs, "vehicleBought", 4, false), std::vector<bool>(4, false));
    // Two true flags, not four false ones: the read before this did not store its default.
    EXPECT_EQ(platform::GetBoolArray(*prefs, "vehicleBought", 2, true), std::vector<bool>(2, true));
    EXPECT_TRUE(platform::GetBoolArray(*prefs, "vehicleBought", 0, true).empty());
}

TEST(BoolList, CountsBeyondAByteUseAllFourCountBytes) {
    auto prefs = Prefs::OpenInMemory();
    std::vector<bool> flags = EveryThird(300);
    platform::SetBoolArray(*prefs, "k", flags);
    auto bytes = platform::Base64Decode(prefs->GetString("k"));
    ASSERT_TRUE(bytes);
    // 37 bytes hold only 296 flags, so 300 need 38, after one tag byte and four count bytes.
    EXPECT_EQ(bytes->size(), 5u + 38u);
    // 300 is 1 * 256 + 44, so 44 comes first and 1 follows.
    EXPECT_EQ((*bytes)[1], 300 % 256);
    EXPECT_EQ((*bytes)[2], 300 / 256);
    EXPECT_EQ(platform::GetBoolArray(*prefs, "k", 0, false), flags);
}

struct Damaged {
    const char* name;
    const char* stored;
    const char* logLine;
};

class DamagedBoolList : public testing::TestWithParam<Damaged> {};

TEST_P(DamagedBoolList, IsLoggedAndReadsEmptyWithoutRewritingTheKey) {
    auto prefs = Prefs::OpenInMemory();
    prefs->SetString("vehicleBought", GetParam().stored);
    engine::LogCapture log;
    // If damage were treated like an absent key, this would give four true flags. The empty result
    // tells the two cases apart.
    EXPECT_TRUE(platform::GetBoolArray(*prefs, "vehicleBought", 4, true).empty());
    EXPECT_EQ(log.Count(GetParam().logLine), 1);
    EXPECT_EQ(prefs->GetString("vehicleBought"), GetParam().stored);
}

// A wrong tag has a log line of its own; the other kinds of damage share one. Empty text also
// counts as damage, because the key exists.
INSTANTIATE_TEST_SUITE_P(
    Prefs, DamagedBoolList,
    testing::Values(Damaged{"FewerThanFiveBytes", "AgEAAA==", "Corrupt preference file for vehicleBought"},
                    Damaged{"EmptyText", "", "Corrupt preference file for vehicleBought"},
                    Damaged{"WrongTag", "AwEAAAAB", "vehicleBought is not a boolean array"},
                    Damaged{"CountNeedsMoreBytesThanStored", "AgkAAAAB",
                            "Corrupt preference file for vehicleBought"},
                    Damaged{"CountWithNoFlagBytes", "AgEAAAA=", "Corrupt preference file for vehicleBought"},
                    Damaged{"HugeCount", "Av///38=", "Corrupt preference file for vehicleBought"},
                    Damaged{"NegativeCount", "Av////8A", "Corrupt preference file for vehicleBought"},
                    Damaged{"NotBase64", "not base64!", "Corrupt preference file for vehicleBought"},
                    Damaged{"BadPadding", "AgEAAAAB=", "Corrupt preference file for vehicleBought"}),
    [](const auto& p) { return std::string(p.param.name); });

// The key is present but holds an integer, so the default is not used and the read ends as it does
// for a damaged list.
TEST(BoolList, AKeyOfAnotherKindReadsAsDamaged) {
    auto prefs = Prefs::OpenInMemory();
    prefs->SetInt("vehicleBought", 3);
    engine::LogCapture log;
    EXPECT_TRUE(platform::GetBoolArray(*prefs, "vehicleBought", 4, true).empty());
    EXPECT_EQ(log.Count("Corrupt preference file for vehicleBought"), 1);
}

}  // namespace
