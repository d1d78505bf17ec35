#include "app/viewer/JoystickDrive.h"

#include <gtest/gtest.h>

#include "engine/Joystick.h"
#include "engine/SceneObject.h"

namespace viewer::test {
namespace {

class JoystickDriveTest : public ::testing::Test {
  protected:
    engine::World world_{1};
    engine::Joystick* stick_ = world_.CreateObject("stick")->AddComponent<engine::Joystick>();
    JoystickDrive drive_;
};

TEST_F(JoystickDriveTest, KeysAndDragAddUpToAtMostFullDeflection) {
    struct Case {
        const char* name;
        engine::Vec2 keys;
        float dragX;  // pixels right of the press, 0: no drag
        float h, v;
    };
    const float r = 720 * 0.12f;  // the stick's reach on a 720-pixel window
    const Case cases[] = {
        {"right key", {1, 0}, 0, 1, 0},
        {"up and left keys", {-1, 1}, 0, -0.7071f, 0.7071f},
        {"half drag right", {0, 0}, r / 2, 0.5f, 0},
        {"drag beyond the reach", {0, 0}, 3 * r, 1, 0},
        {"up key and half drag", {0, 1}, r / 2, 0.4472f, 0.8944f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.dragX != 0) {
            ASSERT_TRUE(drive_.PointerDown(400, 600, 1280, 720));
            drive_.PointerMove(400 + c.dragX, 600);
        }
        drive_.Apply(world_, c.keys);
        EXPECT_NEAR(stick_->Horizontal(), c.h, 1e-3f);
        EXPECT_NEAR(stick_->Vertical(), c.v, 1e-3f);
        drive_.PointerUp();
        drive_.Apply(world_, {});
        EXPECT_EQ(stick_->Direction(), (engine::Vec2{0, 0})) << "letting go centres the stick";
    }
}

TEST_F(JoystickDriveTest, UpperHalfPressIsNotADragAndIdleInputLeavesThePilotsSteering) {
    EXPECT_FALSE(drive_.PointerDown(400, 200, 1280, 720));
    drive_.Apply(world_, {});
    stick_->SetInput({0.5f, 0});  // the pilot steers
    drive_.Apply(world_, {});
    EXPECT_FLOAT_EQ(stick_->Horizontal(), 0.5f);
}

// The stick shows only while dragged, and a page over the level or the steering layer hidden at the
// level's end ends the drag, even with the thumb still down.
TEST_F(JoystickDriveTest, APageOverTheLevelOrTheLevelsEndEndsTheDrag) {
    engine::SceneObject* level = world_.CreateObject("level");
    struct Case {
        const char* name;
        bool hold;  // else the steering layer is hidden
    };
    for (const Case& c : {Case{"page holds the level", true}, Case{"level ended", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(drive_.PointerDown(400, 600, 1280, 720));
        drive_.PointerMove(450, 600);
        drive_.Apply(world_, {});
        EXPECT_TRUE(drive_.dragging());
        if (c.hold) {
            world_.Hold(*level);
        } else {
            stick_->object().SetActive(false);
        }
        drive_.Apply(world_, {});
        EXPECT_FALSE(drive_.dragging());
        if (c.hold) {
            world_.Release(*level);
        } else {
            stick_->object().SetActive(true);
        }
        drive_.PointerUp();
    }
}

}  // namespace
}  // namespace viewer::test
