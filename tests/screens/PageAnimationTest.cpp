// A page comes in by sliding up 24 layout pixels and fading in over 200 ms, on real time, every
// time it is shown; hidden mid-way, it shows from the start next time.

#include <gtest/gtest.h>

#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Widgets.h"
#include "engine/World.h"
#include "screens/PageAnimation.h"

namespace {

TEST(PageAnimationTest, SlidesUpAndFadesInEachTimeItIsShown) {
    engine::World world(1);
    engine::SceneObject* page = world.CreateObject("Page");
    page->AddComponent<PageAnimation>();
    page->SetActive(false);
    world.time().timeScale = 0;  // a paused game still animates its pages
    for (int showing = 0; showing < 2; ++showing) {
        page->SetActive(true);
        const auto* group = page->GetComponent<engine::WidgetGroup>();
        ASSERT_NE(group, nullptr);
        EXPECT_FLOAT_EQ(page->transform().localPosition().y, -24);
        EXPECT_FLOAT_EQ(group->alpha, 0);
        for (int i = 0; i < 6; ++i) {
            world.Step(1.0f / 60);
        }
        EXPECT_GT(page->transform().localPosition().y, -24);
        EXPECT_LT(page->transform().localPosition().y, 0);
        EXPECT_GT(group->alpha, 0.3f);
        EXPECT_LT(group->alpha, 1);
        if (showing == 0) {
            page->SetActive(false);
            EXPECT_FLOAT_EQ(page->transform().localPosition().y, 0) << "hidden mid-way: back in its place";
            EXPECT_FLOAT_EQ(group->alpha, 1);
            continue;
        }
        for (int i = 0; i < 12; ++i) {
            world.Step(1.0f / 60);
        }
        EXPECT_FLOAT_EQ(page->transform().localPosition().y, 0);
        EXPECT_FLOAT_EQ(group->alpha, 1);
    }
}

}  // namespace
