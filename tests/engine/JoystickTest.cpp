/*
 * Feeds raw input to a Joystick under different dead zones, axis choices and snapping, and
 * compares the shaped Horizontal and Vertical readings with a table. A separate test checks that
 * hiding the stick or disabling it makes it read zero.
 */
#include <gtest/gtest.h>

#include "engine/Joystick.h"
#include "engine/World.h"

namespace engine::test {
namespace {

// One table row: settings and raw input first, expected readings last. The name becomes part of
// the test's name, so it must be unique and use only letters, digits and underscores.
struct StickCase {
    const char* name;
    float deadZone;
    AxisOptions axis;
    bool snapX, snapY;
    Vec2 input;
    float horizontal, vertical;
};

class JoystickTable : public ::testing::TestWithParam<StickCase> {};

TEST_P(JoystickTable, Shaping) {
    const StickCase& c = GetParam();
    World world;
    auto* stick = world.CreateObject("stick")->AddComponent<Joystick>();
    stick->deadZone = c.deadZone;
    stick->axisOptions = c.axis;
    stick->snapX = c.snapX;
    stick->snapY = c.snapY;
    stick->SetInput(c.input);
    EXPECT_NEAR(stick->Horizontal(), c.horizontal, 1e-5f);
    EXPECT_NEAR(stick->Vertical(), c.vertical, 1e-5f);
}

constexpr auto kBoth = AxisOptions::Both;
constexpr auto kH = AxisOptions::Horizontal;
constexpr auto kV = AxisOptions::Vertical;

// The rows also fix the order of the shaping. With only the horizontal axis, {0.1, 0.9} loses its
// 0.9 first, and the remaining 0.1 lies inside the 0.2 dead zone. A length equal to the dead zone
// passes: {0.3, 0.4} has length 0.5. Snapping both axes goes by direction, so {0.1, 0.9} gives (0,
// 1), while a single axis snaps by sign and 0.05 gives 1.
INSTANTIATE_TEST_SUITE_P(
    Joystick, JoystickTable,
    ::testing::Values(StickCase{"plain", 0, kBoth, false, false, {0.3f, -0.4f}, 0.3f, -0.4f},
                      StickCase{"full_up", 0, kBoth, false, false, {0, 1}, 0, 1},
                      StickCase{"longer_than_one_is_shortened", 0, kBoth, false, false, {3, 4}, 0.6f, 0.8f},
                      StickCase{"inside_dead_zone", 0.2f, kBoth, false, false, {0.1f, 0.1f}, 0, 0},
                      StickCase{"at_dead_zone_edge", 0.5f, kBoth, false, false, {0.3f, 0.4f}, 0.3f, 0.4f},
                      StickCase{"dead_zone_after_axis", 0.2f, kH, false, false, {0.1f, 0.9f}, 0, 0},
                      StickCase{"horizontal_only", 0, kH, false, false, {0.5f, 0.7f}, 0.5f, 0},
                      StickCase{"vertical_only", 0, kV, false, false, {0.5f, 0.7f}, 0, 0.7f},
                      StickCase{"snap_diagonal", 0, kBoth, true, true, {0.4f, -0.4f}, 1, -1},
                      StickCase{"snap_near_vertical", 0, kBoth, true, true, {0.1f, 0.9f}, 0, 1},
                      StickCase{"snap_near_horizontal", 0, kBoth, true, true, {-0.9f, 0.1f}, -1, 0},
                      StickCase{"snap_x_only", 0, kBoth, true, false, {0.5f, 0.2f}, 1, 0.2f},
                      StickCase{"snap_single_axis", 0, kH, true, false, {0.05f, 0.9f}, 1, 0},
                      StickCase{"snap_at_rest", 0, kBoth, true, true, {0, 0}, 0, 0}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(Joystick, ReadsZeroWhileHiddenAndAtRestAfterwards) {
    World world;
    SceneObject* layer = world.CreateObject("layer");
    auto* stick = world.CreateObject("stick", layer)->AddComponent<Joystick>();
    stick->SetInput({0, 1});
    ASSERT_EQ(stick->Vertical(), 1);
    layer->SetActive(false);
    EXPECT_EQ(stick->Vertical(), 0);
    layer->SetActive(true);
    EXPECT_EQ(stick->Vertical(), 0);  // hiding released it
    // New input is needed here, or the zero below could still come from the hiding above.
    stick->SetInput({1, 0});
    stick->SetEnabled(false);
    EXPECT_EQ(stick->Horizontal(), 0);
}

}  // namespace
}  // namespace engine::test
