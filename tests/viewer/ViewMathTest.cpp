// What the 3D view leaves out as wholly out of sight: a ball is drawn if any of it is in the view.

#include <gtest/gtest.h>

#include <cmath>

#include "app/viewer/ViewMath.h"

namespace viewer::test {
namespace {

TEST(ViewMathTest, ABallIsInViewWhileAnyOfItIs) {
    // An eye at the origin looking down +z, 60 degrees high, 16:9, seeing from 0.5 to 100.
    View view;
    view.view = ViewMatrix({0, 0, 0}, engine::Quat::Identity());
    view.projection = Perspective(60, 16.0f / 9, 0.5f, 100);
    view.nearClip = 0.5f;
    view.farClip = 100;
    // At depth 10 the view's half height is 10 tan 30°, its half width 16/9 of that.
    const float halfHeight = 10 * std::tan(30 * engine::kDegToRad), halfWidth = halfHeight * 16 / 9;
    // A ball of radius 1 whose centre is this far outside an edge, measured across the edge's
    // plane, touches it at 1: the gap along the screen is 1 / cos of the plane's angle.
    const float acrossSide = 1 / std::cos(std::atan(halfWidth / 10));
    const float acrossTop = 1 / std::cos(30 * engine::kDegToRad);
    struct Case {
        const char* name;
        engine::Vec3 centre;
        bool seen;
    };
    const Case cases[] = {
        {"straight ahead", {0, 0, 10}, true},
        {"behind the eye", {0, 0, -2}, false},
        {"behind the eye, reaching past the near plane", {0, 0, -0.4f}, true},
        {"beyond the far plane", {0, 0, 101.5f}, false},
        {"reaching back over the far plane", {0, 0, 100.5f}, true},
        {"just inside the right edge's reach", {halfWidth + acrossSide * 0.95f, 0, 10}, true},
        {"just beyond the right edge's reach", {halfWidth + acrossSide * 1.05f, 0, 10}, false},
        {"just beyond the left edge's reach", {-halfWidth - acrossSide * 1.05f, 0, 10}, false},
        {"just inside the top edge's reach", {0, halfHeight + acrossTop * 0.95f, 10}, true},
        {"just beyond the bottom edge's reach", {0, -halfHeight - acrossTop * 1.05f, 10}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InView(view, c.centre, 1), c.seen) << c.name;
    }
}

}  // namespace
}  // namespace viewer::test
