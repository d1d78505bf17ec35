// The main menu at any shape of window: its columns keep the spaces of their design between them
// (on an ultra-wide window they stay together in the middle), and a whole-screen cover covers the
// whole window.

#include <gtest/gtest.h>

#include "app/viewer/WidgetTransform.h"
#include "content/OfflineServices.h"
#include "content/Scenes.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "engine/World.h"

namespace viewer::test {
namespace {

class MenuLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        content::RegisterScenes(world_);
        ASSERT_TRUE(world_.LoadSceneNow("MainMenu"));
    }
    // Where the named object's own widget lies, in window pixels.
    Placement At(const char* name, int width, int height) {
        engine::SceneObject* o = world_.FindIncludingInactive(name);
        EXPECT_NE(o, nullptr) << name;
        const engine::Widget* w = o ? o->GetComponent<engine::Widget>() : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w ? Place(*w, width, height) : Placement{};
    }
    engine::World world_{1};
    content::OfflineServices services_{world_};
};

TEST_F(MenuLayoutTest, TheColumnsKeepTheirSpacesAtEveryShapeOfWindow) {
    struct Case {
        int width, height;
        float scale;  // window pixels per design pixel
    };
    // 16:9 and narrower fill the width; the wider ones are as high as the window.
    const Case cases[] = {{1280, 720, 1},     {1920, 1080, 1.5f}, {1024, 768, 0.8f},
                          {2560, 1080, 1.5f}, {3440, 1440, 2},    {1080, 1920, 0.84375f}};
    for (const Case& c : cases) {
        const Placement left = At("ProfileStrip", c.width, c.height),
                        play = At("PlayButton", c.width, c.height),
                        right = At("TopPlayers", c.width, c.height);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        // The design: the profile ends at 424, PLAY spans 448..832, the board starts at 856.
        EXPECT_NEAR(play.x0 - left.x1, 24 * c.scale, 1) << size;
        EXPECT_NEAR(right.x0 - play.x1, 24 * c.scale, 1) << size;
        EXPECT_NEAR((play.x0 + play.x1) / 2, static_cast<float>(c.width) / 2, 1)
            << size << ": PLAY in the middle";
        EXPECT_GE(left.x0, 0) << size;
        EXPECT_LE(right.x1, static_cast<float>(c.width)) << size;
    }
}

TEST_F(MenuLayoutTest, AWholeScreenCoverCoversTheWholeWindow) {
    // The loading cover's backdrop, in a dialog's group kept to the design's shape.
    for (const auto& [width, height] : {std::pair{2560, 1080}, std::pair{1080, 1920}, std::pair{1280, 720}}) {
        const Placement cover = At("LoadingBarPage", width, height);
        EXPECT_EQ(cover.x0, 0) << width;
        EXPECT_EQ(cover.y0, 0) << width;
        EXPECT_EQ(cover.x1, static_cast<float>(width)) << width;
        EXPECT_EQ(cover.y1, static_cast<float>(height)) << width;
        // Its bar stays in the design's shape, in the middle.
        const Placement bar = At("LoadingBar", width, height);
        EXPECT_NEAR((bar.x0 + bar.x1) / 2, static_cast<float>(width) / 2, 1) << width;
        EXPECT_LT(bar.x1 - bar.x0, 0.61f * static_cast<float>(width)) << width;
    }
}

}  // namespace
}  // namespace viewer::test
