// The window's short looks, found by comparing frames: no window is needed to find them.

#include <gtest/gtest.h>

#include "app/viewer/SceneFx.h"
#include "engine/SceneObject.h"

namespace viewer::test {
namespace {

// The world, the effects and the clock live as long as one test, so a test can build up a history
// frame by frame. Nothing is drawn.
class SceneFxTest : public ::testing::Test {
  protected:
    engine::Renderer* Body(const char* model, engine::Vec3 at) {
        engine::SceneObject* o = world.CreateObject(model);
        o->transform().SetPosition(at);
        auto* r = o->AddComponent<engine::Renderer>();
        r->model = model;
        return r;
    }
    // The world steps first, so Update sees the state that the step left. The clock moves by the
    // same 1/60 s, which keeps the ages of effects in line with game time.
    void Frame() {
        world.Step(1.0f / 60);
        now += 1.0f / 60;
        fx.Update(world, now);
    }
    engine::World world{1};
    SceneFx fx;
    float now = 0;
};

TEST_F(SceneFxTest, EachPlayOfAParticleSystemFlashesOnceWhereItIs) {
    engine::SceneObject* muzzle = world.CreateObject("FirePoint");
    muzzle->transform().SetPosition({1, 2, 3});
    auto* flash = muzzle->AddComponent<engine::ParticleSystem>();
    flash->Play();  // before it was first seen: an old shot
    Frame();
    EXPECT_TRUE(fx.flashes().empty());
    // The system has now been seen once, so this play counts as new and must give exactly one
    // flash.
    flash->Play();
    Frame();
    ASSERT_EQ(fx.flashes().size(), 1u);
    EXPECT_FLOAT_EQ(fx.flashes()[0].at.z, 3);
    for (int i = 0; i < 10; ++i) {
        Frame();
    }
    EXPECT_TRUE(fx.flashes().empty()) << "a flash is short";
}

TEST_F(SceneFxTest, AShrinkingBarFlashesItsFighterWhite) {
    engine::Renderer* enemy = Body("soldier", {});
    // The bar hangs two levels below the fighter, yet the glow is asked for on the fighter itself.
    engine::SceneObject* holder = world.CreateObject("HealthBar", &enemy->object());
    auto* bar = world.CreateObject("Fill", holder)->AddComponent<engine::Image>();
    // This frame records the full bar. Without it the drop to 0.5 would have nothing to be
    // compared with.
    Frame();
    EXPECT_EQ(fx.HitGlow(enemy->object(), now), 0);
    bar->fillAmount = 0.5f;
    Frame();
    EXPECT_GT(fx.HitGlow(enemy->object(), now), 0.8f);
    bar->fillAmount = 0.7f;  // healing is no hit
    // Twelve frames are 0.2 s, by which time the glow of the drop has faded to exactly 0.
    for (int i = 0; i < 12; ++i) {
        Frame();
    }
    EXPECT_EQ(fx.HitGlow(enemy->object(), now), 0);
}

TEST_F(SceneFxTest, AFighterGoneBurstsButNotWithTheLevelCleared) {
    struct Row {
        const char* name;
        const char* model;
        bool withGround;
        std::size_t bursts;
    };
    const Row rows[] = {
        {"an enemy dies", "soldier", false, 1},
        {"a pickup is taken", "pickup", false, 1},
        {"a crate is not a fighter", "crate", false, 0},
        {"the level goes", "soldier", true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new SceneFx for each row keeps the bursts of the row before out of the count, while
        // the world and the clock run on.
        SceneFx fresh;
        fx = std::move(fresh);
        engine::Renderer* ground = Body("ground", {});
        engine::Renderer* body = Body(row.model, {4, 0, 9});
        Frame();
        world.Destroy(&body->object());
        if (row.withGround) {
            world.Destroy(&ground->object());
        }
        Frame();
        Frame();
        ASSERT_EQ(fx.bursts().size(), row.bursts);
        if (row.bursts) {
            EXPECT_FLOAT_EQ(fx.bursts()[0].at.x, 4);
            EXPECT_FLOAT_EQ(fx.bursts()[0].at.z, 9);
        }
        // Rows that kept the ground remove it here, so that the next row starts with only its own.
        if (!row.withGround) {
            world.Destroy(&ground->object());
        }
        Frame();
    }
}

TEST_F(SceneFxTest, AShotKnowsHowFarItFlewSinceTheFrameBefore) {
    engine::Renderer* shot = Body("shot", {0, 1, 0});
    Frame();
    EXPECT_FLOAT_EQ(fx.Motion(shot->object()).Length(), 0) << "new this frame";
    shot->object().transform().SetPosition({0, 1, 0.5f});
    Frame();
    // Motion is a distance for one frame, not a speed: half a unit in 1/60 s gives 0.5, not 30.
    EXPECT_FLOAT_EQ(fx.Motion(shot->object()).z, 0.5f);
}

}  // namespace
}  // namespace viewer::test
