/*
 * Feeds short JSON texts to platform::ReadRecord and checks the filled record, the error text and
 * the number of logged warnings. Reading is lenient about single members and strict about the
 * whole: a member that does not fit keeps its default, while a text that is no JSON object gives
 * no record and a non-empty error. The last test covers the equally strict parsing of decimal
 * int32 texts.
 */
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "platform/JsonReader.h"

namespace {

struct Record {
    std::string type = "default";
    bool success = false;
    int32_t count = 7;
    float amount = 1.5f;
    // ReadRecord calls this on a default-built record, so a field the reader leaves alone still
    // holds the initial value above.
    void Read(platform::JsonReader& r) {
        r.Field("type", type);
        r.Field("success", success);
        r.Field("count", count);
        r.Field("amount", amount);
    }
};

TEST(JsonReader, ReadsMembersAndKeepsDefaultsForMissingOrMistypedOnes) {
    struct Row {
        const char* text;
        std::string type;
        bool success;
        int32_t count;
        float amount;
        int warnings;
    };
    // Absent and null members keep their defaults silently; each mistyped or out-of-range member
    // costs one warning, hence 4 for the fourth row. A whole number written as 4.0 is accepted as
    // 4, but 2.5 is not rounded, and 1e300 does not fit a float.
    const Row rows[] = {
        {R"({"type":"getPoints","success":true,"count":3,"amount":12.75})", "getPoints", true, 3, 12.75f, 0},
        {R"({})", "default", false, 7, 1.5f, 0},
        {R"({"type":null,"count":null})", "default", false, 7, 1.5f, 0},
        {R"({"type":5,"success":"yes","count":"3","amount":"x"})", "default", false, 7, 1.5f, 4},
        {R"({"count":2147483648})", "default", false, 7, 1.5f, 1},
        {R"({"count":-2147483649})", "default", false, 7, 1.5f, 1},
        {R"({"count":2.5})", "default", false, 7, 1.5f, 1},
        {R"({"count":4.0,"amount":1e300})", "default", false, 4, 1.5f, 1},
        {R"({"extra":[1,2],"type":"t"})", "t", false, 7, 1.5f, 0},
    };
    for (const Row& row : rows) {
        engine::LogCapture log;
        std::string error;
        std::optional<Record> r = platform::ReadRecord<Record>(row.text, "test", &error);
        ASSERT_TRUE(r) << row.text << ": " << error;
        EXPECT_EQ(r->type, row.type) << row.text;
        EXPECT_EQ(r->success, row.success) << row.text;
        EXPECT_EQ(r->count, row.count) << row.text;
        EXPECT_FLOAT_EQ(r->amount, row.amount) << row.text;
        int warnings = 0;
        for (const engine::LogLine& line : log.Lines()) {
            warnings += line.level == engine::LogLevel::Warning;
        }
        EXPECT_EQ(warnings, row.warnings) << row.text;
    }
}

TEST(JsonReader, ATextThatIsNotAJsonObjectIsAFailureTheCallerSees) {
    for (const char* text : {"", "not json", "{\"a\":", "[1,2]", "42", "\"text\""}) {
        std::string error;
        EXPECT_FALSE(platform::ReadRecord<Record>(text, "test", &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(JsonReader, DecimalIntegerTexts) {
    EXPECT_EQ(platform::ParseDecimalInt32("42"), 42);
    EXPECT_EQ(platform::ParseDecimalInt32("-7"), -7);
    // The whole text must be the number: 2147483648 is one above the int32 maximum, and spaces, a
    // plus sign or a fraction are refused.
    for (const char* bad : {"", "4x", "2147483648", " 1", "1.0", "+1"}) {
        EXPECT_FALSE(platform::ParseDecimalInt32(bad)) << bad;
    }
}

}  // namespace
