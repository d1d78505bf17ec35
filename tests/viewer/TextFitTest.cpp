// How texts fit their boxes: shrink to 80 % (never under the smallest size), then wrap, else report
// that they do not fit; names in lists end in "...".

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/viewer/Icons.h"
#include "app/viewer/TextFit.h"

namespace viewer::test {
namespace {

float Width(const std::string& text, float size) {
    return MeasuringFont().CalcTextSizeA(size, 1e9f, 0, text.c_str()).x;
}

TEST(TextFit, ShrinksThenWrapsThenGivesUp) {
    const std::string line = "Nobody has scored yet. Win a level to be the first!";
    const float natural = Width(line, 20);
    struct Case {
        const char* name;
        float width, height;
        float size;         // expected size
        std::size_t lines;  // expected lines
        bool fits;
    };
    const Case cases[] = {
        {"room to spare: as it is", natural + 10, 40, 20, 1, true},
        {"a little narrow: shrunk on one line", natural * 0.9f, 40, 18, 1, true},
        {"too narrow for 80 %: wrapped at full size", natural * 0.6f, 80, 20, 2, true},
        {"too small for anything", natural * 0.3f, 20, 16, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FittedText f = FitText(MeasuringFont(), line, c.width, c.height, 20, 14);
        EXPECT_NEAR(f.size, c.size, 0.3f);
        EXPECT_EQ(f.fits, c.fits);
        if (c.fits) {
            EXPECT_EQ(f.lines.size(), c.lines);
            EXPECT_LE(f.width, c.width + 0.5f);
            EXPECT_LE(f.height, c.height + 0.5f);
        }
        std::string joined;
        for (const std::string& l : f.lines) {
            joined += (joined.empty() ? "" : " ") + l;
        }
        EXPECT_EQ(joined, line) << "wrapping loses no word";
    }
}

// A word broken inside ("energ" / "y" under a wheel's prize) is a text that does not fit.
TEST(TextFit, AWordBrokenInsideDoesNotFit) {
    const FittedText f = FitText(MeasuringFont(), "energy", Width("energy", 14) * 0.7f, 60, 14, 14);
    EXPECT_FALSE(f.fits);
    EXPECT_TRUE(FitText(MeasuringFont(), "energy", Width("energy", 14) + 1, 60, 14, 14).fits);
}

TEST(TextFit, NeverBelowTheSmallestSize) {
    const FittedText f = FitText(MeasuringFont(), "A title that is far too long", 40, 200, 16, 14);
    EXPECT_GE(f.size, 14);
}

TEST(TextFit, ANameEndsInDotsOnOneLine) {
    const std::string name = "Player_with_a_long_name_25";
    const FittedText f = FitText(MeasuringFont(), name, Width(name, 18) * 0.5f, 30, 18, 14, true);
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_TRUE(f.fits);
    EXPECT_TRUE(f.lines[0].ends_with("..."));
    EXPECT_EQ(name.rfind(f.lines[0].substr(0, f.lines[0].size() - 3), 0), 0u);
    EXPECT_EQ(FitText(MeasuringFont(), "Ann", 200, 30, 18, 14, true).lines[0], "Ann");
}

}  // namespace
}  // namespace viewer::test
