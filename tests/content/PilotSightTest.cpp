// How a pilot meets a flanker on its way: it goes about its business while the flanker is out of
// the squad's range, stands and lets the squad shoot while it comes within range, and backs away
// from one nearer than its caution allows, along a wall when the wall is in the way.

#include <gtest/gtest.h>

#include <ostream>

#include "app/PilotSight.h"

namespace app {
namespace {

struct FlankCase {
    const char* what;
    engine::Vec2 leader, flanker;
    engine::Vec2 expected;  // direction, or 0 to stand
};

// Named by what it shows, in test listings too.
void PrintTo(const FlankCase& c, std::ostream* os) {
    *os << c.what;
}

class FlankSteer : public ::testing::TestWithParam<FlankCase> {};

TEST_P(FlankSteer, StandsInRangeAndBacksAwayWhenNear) {
    const FlankCase& c = GetParam();
    Sight sight;
    sight.leader = c.leader;
    sight.boxes = {{0, c.leader.y + 20}};  // a box ahead: what it does without flankers
    sight.walls = {{{-15, 100}, {0.5f, 200}}, {{15, 100}, {0.5f, 200}}};
    const engine::Vec2 off = c.leader - c.flanker;
    sight.flankers = {{c.flanker, Unit(off) * 7.5f}};
    std::optional<engine::Vec2> d = PlanSteer(sight, 8);
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->x, c.expected.x, 0.05f) << c.what;
    EXPECT_NEAR(d->y, c.expected.y, 0.05f) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlankSteer,
    ::testing::Values(FlankCase{"out of range: on to the box", {0, 50}, {12, 80}, {0, 1}},
                      FlankCase{"in range: stands", {0, 50}, {12, 62}, {0, 0}},
                      FlankCase{"near, ahead: backs down the course", {0, 50}, {0, 55}, {0, -1}},
                      FlankCase{"near, from the side: away across", {0, 50}, {-5, 50}, {1, 0}},
                      FlankCase{"near, pinned at a wall: down the course", {13.5f, 50}, {8.5f, 50}, {0, -1}}),
    [](const ::testing::TestParamInfo<FlankCase>& param) { return std::to_string(param.index); });

}  // namespace
}  // namespace app
