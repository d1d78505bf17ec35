/*
 * Checks that opening a page over a running level freezes it and that closing the page sets it
 * going again. A pilot steers into a fight, then a LevelState snapshot taken one frame after the
 * opening is compared with one taken ten seconds later and another after the closing. The pages
 * and their buttons come from kCoveringPages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/Pilot.h"
#include "content/Scenes.h"
#include "engine/ClassSlot.h"
#include "engine/Log.h"
#include "engine/Widgets.h"
#include "platform/Prefs.h"
#include "tests/content/LevelState.h"
#include "tests/content/SceneFixture.h"

namespace content::test {
namespace {

constexpr float kDt = 0.02f;

class LevelHoldTest : public SceneFixture<::testing::TestWithParam<const char*>> {
  protected:
    bool Press(const std::string& name) {
        engine::SceneObject* o = world.Find(name);
        engine::Button* b = o ? o->GetComponent<engine::Button>() : nullptr;
        return b && b->Click();
    }
    void RunFor(float seconds) {
        // Rounds to whole frames: 10 / 0.02 + 0.5 is cut to 500 steps, where a quotient just under
        // 500 would otherwise lose one.
        for (int i = 0; i < static_cast<int>(seconds / kDt + 0.5f); ++i) {
            world.Step(kDt);
        }
    }
};

TEST_P(LevelHoldTest, ACoveringPageHoldsTheLevelForTenSecondsAndClosingItResumes) {
    // Each parameter must name a row of kCoveringPages, as the result is dereferenced directly;
    // std::string makes the search compare text, not pointers.
    const PageButtons& page =
        *std::find_if(std::begin(kCoveringPages), std::end(kCoveringPages),
                      [](const PageButtons& p) { return std::string(p.page) == GetParam(); });
    // Not the first level: its help panel covers the buttons.
    prefs_->SetInt("Levels", 1);
    ASSERT_TRUE(world.LoadSceneNow("GamePlay"));
    // Steer into the fight until shots are flying and someone has been hit.
    app::Pilot pilot(world, app::PilotMode::Steer);
    for (int i = 0; i < 3000; ++i) {
        LevelState s = LevelState::Of(world);
        if (s.projectiles > 0 && world.time().time > 3) {
            break;
        }
        pilot.BeforeFrame();
        world.Step(kDt);
    }
    const LevelState before = LevelState::Of(world);

    ASSERT_GT(before.projectiles, 0u);

    ASSERT_TRUE(Press(page.open));
    // The click gets one frame to take effect before the reference snapshot.
    world.Step(kDt);
    const LevelState held = LevelState::Of(world);
    ASSERT_NE(world.FindIncludingInactive(page.page), nullptr);
    EXPECT_TRUE(world.FindIncludingInactive(page.page)->activeInHierarchy());
    const double from = world.time().time;
    RunFor(10);
    // World time must keep running, or an unchanged level would prove nothing.
    EXPECT_GE(world.time().time - from, 10 - 1e-3);
    EXPECT_TRUE(LevelState::Of(world) == held);

    ASSERT_TRUE(Press(page.close));
    RunFor(1);
    const LevelState after = LevelState::Of(world);
    EXPECT_FALSE(after == held) << "the level did not resume";
    EXPECT_NE(after.positions, held.positions);
}

INSTANTIATE_TEST_SUITE_P(Pages, LevelHoldTest, ::testing::Values("Settings_Page", "Upgrade_Page"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
}  // namespace content::test
