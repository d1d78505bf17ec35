#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/Pilot.h"
#include "app/viewer/WidgetTransform.h"
#include "content/Scenes.h"
#include "engine/ClassSlot.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "tests/content/LevelState.h"
#include "tests/viewer/WindowFixture.h"

namespace viewer::test {
namespace {

using content::test::kCoveringPages;
using content::test::LevelState;
using content::test::PageButtons;

constexpr float kDt = 1.0f / 60;

// How many of the positions differ (all of them past the shorter list).
std::size_t Moved(const std::vector<engine::Vec3>& a, const std::vector<engine::Vec3>& b) {
    std::size_t moved = std::max(a.size(), b.size()) - std::min(a.size(), b.size());
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        moved += a[i] == b[i] ? 0 : 1;
    }
    return moved;
}

class LevelHoldWindowTest : public WindowFixture, public ::testing::WithParamInterface<const char*> {
  protected:
    // The clicks go where the buttons are drawn at any size; a quarter of the pixels draws faster.
    LevelHoldWindowTest() : WindowFixture(42, 640, 360) {}

    void SetUp() override {
        engine::ResetClassSlots();
        engine::Log::SetStderrLevel(engine::LogLevel::Error);
        WindowFixture::SetUp();
    }
    void TearDown() override {
        pilot_.reset();
        WindowFixture::TearDown();
        engine::Log::SetStderrLevel(engine::LogLevel::Info);
        engine::ResetClassSlots();
    }

    // A frame as the window runner plays one with --autoplay: the pilot steers through the joystick.
    void Frame() {
        window_->PollEvents();
        pilot_->BeforeFrame();
        world_.Step(kDt);
        window_->EndFrame();
        window_->Present();
    }
    void RunFor(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kDt + 0.5f); ++i) {
            Frame();
        }
    }

    // A left click at the centre of the active button called `name` where the last frame drew it
    // (its rectangle through its transforms), then the frame that takes it. False when there is
    // no such button.
    bool ClickOn(const std::string& name) {
        engine::SceneObject* o = world_.Find(name);
        engine::Button* button = o ? o->GetComponent<engine::Button>() : nullptr;
        if (!button || !button->isActiveAndEnabled()) {
            return false;
        }
        const int w = window_->width(), h = window_->height();
        const engine::UiRect& r = button->rect;
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        const Quad q = MapBox(WidgetToScreen(*button, w, h), r.x * fw, r.y * fh, (r.x + r.width) * fw,
                              (r.y + r.height) * fh);
        float x = 0, y = 0;
        for (const engine::Vec2& p : q.p) {
            x += p.x / 4;
            y += p.y / 4;
        }
        // Mouse events come in window coordinates, which differ from drawable pixels on dense screens.
        int ww = w, wh = h;
        if (SDL_Window* window = SDL_GL_GetCurrentWindow()) {
            SDL_GetWindowSize(window, &ww, &wh);
        }
        x *= static_cast<float>(ww) / fw;
        y *= static_cast<float>(wh) / fh;
        PushMouse(SDL_MOUSEBUTTONDOWN, x, y);
        PushMouse(SDL_MOUSEBUTTONUP, x, y);
        Frame();
        return true;
    }

    std::unique_ptr<app::Pilot> pilot_;
};

TEST_P(LevelHoldWindowTest, ACoveringPageOpenedByAClickHoldsTheLevelForTenSecondsAndClosingItResumes) {
    const PageButtons& page =
        *std::find_if(std::begin(kCoveringPages), std::end(kCoveringPages),
                      [](const PageButtons& p) { return std::string(p.page) == GetParam(); });
    content::RegisterScenes(world_);
    // Not the first level: its help panel covers the buttons.
    prefs_->SetInt("Levels", 1);
    ASSERT_TRUE(world_.LoadSceneNow("GamePlay"));
    pilot_ = std::make_unique<app::Pilot>(world_, app::PilotMode::Steer);
    // Into the fight until shots are flying.
    for (int i = 0; i < 3000 && !(LevelState::Of(world_).projectiles > 0 && world_.time().time > 3); ++i) {
        Frame();
    }
    ASSERT_GT(LevelState::Of(world_).projectiles, 0u);

    // A click in the wrong place may press another button (Restart reloads the scene): the page is
    // held by a handle that empties with it.
    engine::Ref<engine::SceneObject> shown = world_.FindIncludingInactive(page.page);
    ASSERT_TRUE(shown);
    ASSERT_FALSE(shown->activeInHierarchy());
    ASSERT_TRUE(ClickOn(page.open)) << "no active " << page.open;
    ASSERT_TRUE(shown && shown->activeInHierarchy())
        << "the click on " << page.open << " did not open " << page.page;
    const LevelState held = LevelState::Of(world_);
    const double from = world_.time().time;
    RunFor(10);
    EXPECT_GE(world_.time().time - from, 10 - 1e-3) << "the ten seconds were not played";
    const LevelState after = LevelState::Of(world_);
    EXPECT_EQ(after.healths, held.healths);
    EXPECT_TRUE(after.positions == held.positions)
        << Moved(held.positions, after.positions) << " of " << held.positions.size() << " positions changed";
    EXPECT_EQ(after.projectiles, held.projectiles);

    ASSERT_TRUE(ClickOn(page.close)) << "no active " << page.close;
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->activeInHierarchy())
        << "the click on " << page.close << " did not close " << page.page;
    RunFor(1);
    EXPECT_GT(Moved(held.positions, LevelState::Of(world_).positions), 0u) << "the level did not resume";
}

INSTANTIATE_TEST_SUITE_P(Pages, LevelHoldWindowTest, ::testing::Values("Settings_Page", "Upgrade_Page"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
}  // namespace viewer::test
