/*
 * Checks percent-decoding and query parsing on plain strings, without a server.
 */
#include <gtest/gtest.h>

#include "backend/http/url.h"

namespace pebble {
namespace {

TEST(UrlDecodeTest, DecodesEscapesAndLeavesBrokenOnesAlone) {
    struct Case {
        const char* in;
        bool plus_is_space;
        const char* out;
    };
    const Case cases[] = {
        {"/v1/functions/x%0A%5Binfo%5D", false, "/v1/functions/x\n[info]"},
        {"a+b", false, "a+b"},
        {"a+b", true, "a b"},
        {"%zz%4", true, "%zz%4"},
        {"100%", true, "100%"},
        {"%e2%82%AC", true, "\xe2\x82\xac"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeUrl(c.in, c.plus_is_space), std::string(c.out)) << c.in;
    // The explicit length keeps the zero byte; built from the bare literal, the expected string
    // would be empty.
    EXPECT_EQ(DecodeUrl("%00", false), std::string("\0", 1));
}

TEST(UrlDecodeTest, QueryPairsKeepTheirFirstValue) {
    std::map<std::string, std::string> q{{"start", "3"}};
    // The preset start and the first max win over later values, the empty pair is skipped, and a
    // nameless value is kept.
    ParseQuery("start=9&max=10&&flag&name=a%20b+c&=v&max=99", q);
    EXPECT_EQ(q, (std::map<std::string, std::string>{
                     {"start", "3"}, {"max", "10"}, {"flag", ""}, {"name", "a b c"}, {"", "v"}}));
}

}  // namespace
}  // namespace pebble
