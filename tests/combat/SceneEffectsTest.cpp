/*
 * Exercises small scene components one by one: pointer and touch dragging, texture scrolling,
 * light tinting and a turret. They need no squad or level, so the fixture holds just a world and a
 * main camera. Input is written into the world before a step and cleared after it, and the tests
 * then compare positions, offsets, colours or speeds with values worked out from the step length.
 * Expected values depend on the camera standing at z -10 and the step being 0.02.
 */
#include <gtest/gtest.h>

#include "combat/Colorizer.h"
#include "combat/GatlingGun.h"
#include "combat/MobileTouch_forMove.h"
#include "combat/TextureAnimation.h"
#include "combat/TileOffsetMove.h"
#include "combat/touch3.h"
#include "combat/touchcontroller.h"
#include "engine/Camera.h"
#include "engine/Physics.h"
#include "engine/World.h"

namespace combat::test {
namespace {

// 50 steps make one second; several expected values below are built on this.
constexpr float kDt = 0.02f;

class SceneEffects : public ::testing::Test {
  protected:
    SceneEffects() {
        cameraObject = world.CreateObject("Main Camera");
        cameraObject->SetTag("MainCamera");
        camera = cameraObject->AddComponent<engine::Camera>();
        // Ten units in front of the origin, so an object left at z 0 lies at depth 10.
        cameraObject->transform().SetPosition({0, 0, -10});
    }
    // One frame with the pointer at `screen`, the button in the given state.
    void Frame(engine::Vec2 screen, bool down, bool held, bool up) {
        engine::Input& in = world.input();
        in.mousePosition = screen;
        in.mouseDownThisFrame = down;
        in.mouseHeld = held;
        in.mouseUpThisFrame = up;
        world.Step(kDt);
        // Comes after the step, so components see the input for exactly one frame before it is
        // cleared.
        in.EndFrame();
    }
    engine::SceneObject* Draggable(const char* tag) {
        engine::SceneObject* o = world.CreateObject("Thing");
        o->SetTag(tag);
        // The object stays at the origin, where this box lies under the pointer at Centre and a
        // press there can pick it up.
        o->AddComponent<engine::BoxCollider>()->size = {2, 2, 2};
        return o;
    }
    engine::Vec2 Centre() const { return {camera->pixelWidth / 2, camera->pixelHeight / 2}; }

    engine::World world;
    engine::SceneObject* cameraObject = nullptr;
    engine::Camera* camera = nullptr;
};

// Releasing the button does not drop the object, it only stops the drag. A later hold moves it
// again, though the pointer is no longer over it and no new press took place.
TEST_F(SceneEffects, DragControllerKeepsItsObjectWhenReleasedOverNothing) {
    engine::SceneObject* player = Draggable("Player");
    auto* drag = world.CreateObject("Drag")->AddComponent<touchcontroller>();
    Frame(Centre(), true, true, false);
    EXPECT_EQ(drag->moveableobj.get(), player);
    engine::Vec3 grabbed = player->transform().position();
    Frame({1, 1}, false, false, true);  // released over empty ground
    EXPECT_EQ(drag->moveableobj.get(), player);
    // At depth 0 the pointer's world point is the camera itself: the drag pulls toward its x and y.
    cameraObject->transform().SetPosition({3, 2, -10});
    // The object is still kept, but with the button up it must not move, even though the camera
    // has.
    Frame({1, 1}, false, false, false);
    EXPECT_EQ(player->transform().position(), grabbed);
    Frame({1, 1}, false, true, false);
    // Each held step covers dt * 3 = 0.06 of the way: 3 * 0.06 = 0.18 in x, and 2 * 0.06 = 0.12 in
    // y.
    EXPECT_NEAR(player->transform().position().x, 3 * kDt * 3, 1e-4f);
    EXPECT_NEAR(player->transform().position().y, 2 * kDt * 3, 1e-4f);
}

TEST_F(SceneEffects, DragControllerIgnoresObjectsNotTaggedPlayer) {
    // Has a collider under the pointer, so only its tag can keep it from being picked up.
    Draggable("Untagged");
    auto* drag = world.CreateObject("Drag")->AddComponent<touchcontroller>();
    Frame(Centre(), true, true, false);
    EXPECT_FALSE(drag->moveableobj);
}

TEST_F(SceneEffects, GrabbedObjectFollowsThePointerAtItsDepth) {
    engine::SceneObject* thing = Draggable("Untagged");
    thing->AddComponent<touch3>();
    engine::Vec2 start = Centre();
    Frame(start, true, true, false);
    engine::Vec3 before = thing->transform().position();
    engine::Vec2 moved{start.x + 64, start.y};
    Frame(moved, false, true, false);
    // The object moves by the difference between two world points at its own depth of 10, not to
    // the pointer itself, so it keeps its distance from where it was grabbed.
    engine::Vec3 expected = before + (camera->ScreenToWorldPoint({moved.x, moved.y, 10}) -
                                      camera->ScreenToWorldPoint({start.x, start.y, 10}));
    EXPECT_NEAR(thing->transform().position().x, expected.x, 1e-3f);
    EXPECT_NEAR(thing->transform().position().z, before.z, 1e-3f);
    // The pointer moves on in the frame of the release and again after it; neither may shift the
    // object.
    Frame({moved.x + 64, moved.y}, false, false, true);
    Frame({moved.x + 200, moved.y}, false, false, false);
    EXPECT_NEAR(thing->transform().position().x, expected.x, 1e-3f);
}

TEST_F(SceneEffects, TouchMovementSlidesTheObjectOnTheGround) {
    engine::SceneObject* thing = world.CreateObject("Thing");
    thing->transform().SetPosition({0, 2, 0});
    thing->AddComponent<MobileTouch_forMove>();
    // The second pair is the finger's movement. 100 by 50 becomes 1.0 in x and 0.5 in z, a
    // hundredth of a unit per pixel; the screen's vertical runs along the ground, so the height
    // stays 2.
    world.input().touches.push_back({0, {10, 10}, {100, 50}, true});
    world.Step(kDt);
    world.input().EndFrame();
    world.Step(kDt);  // the touch rests: nothing moves
    engine::Vec3 p = thing->transform().position();
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.y, 2.0f, 1e-5f);
    EXPECT_NEAR(p.z, 0.5f, 1e-5f);
}

TEST_F(SceneEffects, TextureScrollersAdvanceWithFrameTime) {
    engine::SceneObject* strip = world.CreateObject("Strip");
    auto* renderer = strip->AddComponent<engine::Renderer>();
    renderer->material.SetMainTextureOffset({0.25f, 0.5f});
    auto* tiles = strip->AddComponent<TileOffsetMove>();
    tiles->speed = 0.5f;
    engine::SceneObject* water = world.CreateObject("Water");
    auto* waterRenderer = water->AddComponent<engine::Renderer>();
    waterRenderer->material.SetMainTextureOffset({0.25f, 0.5f});
    auto* anim = water->AddComponent<TextureAnimation>();
    anim->speedX = 1;
    anim->speedY = -2;
    for (int i = 0; i < 50; ++i) {
        world.Step(kDt);
    }
    // After one second this scroller stands at speed * time = 0.5 in x and 0 in y: it replaces the
    // starting offset of 0.25, 0.5.
    EXPECT_NEAR(renderer->material.mainTextureOffset().x, 0.5f, 1e-4f);
    EXPECT_NEAR(renderer->material.mainTextureOffset().y, 0.0f, 1e-6f);
    // This one adds to the offset it finds: 0.25 + 1 = 1.25 and 0.5 - 2 = -1.5.
    EXPECT_NEAR(waterRenderer->material.mainTextureOffset().x, 1.25f, 1e-4f);
    EXPECT_NEAR(waterRenderer->material.mainTextureOffset().y, -1.5f, 1e-4f);
}

TEST_F(SceneEffects, ColorizerTintsTheFirstLightOnlyWhenTheTintChanges) {
    engine::SceneObject* lamp = world.CreateObject("Lamp");
    auto* tint = lamp->AddComponent<Colorizer>();
    auto* light = world.CreateObject("Bulb", lamp)->AddComponent<engine::Light>();
    world.Step(kDt);
    // Changed behind the component's back. If the tint were written in every step, the blue would
    // be gone after the next one.
    light->color = engine::Color::Blue();
    world.Step(kDt);
    EXPECT_EQ(light->color, engine::Color::Blue());  // the tint did not change
    tint->TintColor = engine::Color::Red();
    world.Step(kDt);
    EXPECT_EQ(light->color, engine::Color::Red());
}

TEST_F(SceneEffects, TurretSpinsDownAndStopsFlashingWhenItsTargetLeaves) {
    engine::SceneObject* turret = world.CreateObject("Turret");
    turret->AddComponent<engine::SphereCollider>()->isTrigger = true;
    auto* gun = turret->AddComponent<GatlingGun>();
    gun->firingRange = 12;
    gun->go_barrel = world.CreateObject("Barrel", turret);
    gun->muzzelFlash = turret->AddComponent<engine::ParticleSystem>();
    engine::SceneObject* enemy = world.CreateObject("Enemy");
    enemy->SetTag("Enemy");
    // Well outside the range of 12, so the collider does not report the enemy by itself; entering
    // and leaving are called by hand below.
    enemy->transform().SetPosition({0, 0, 50});
    auto* enemyCollider = enemy->AddComponent<engine::BoxCollider>();
    world.Step(kDt);
    // The trigger's radius is taken over from firingRange by the first step.
    EXPECT_FLOAT_EQ(turret->GetComponent<engine::SphereCollider>()->radius, 12);
    gun->OnTriggerEnter(*enemyCollider);
    world.Step(kDt);
    EXPECT_TRUE(gun->muzzelFlash->isPlaying());
    // The barrel is at full speed after a single step with a target; only slowing down is gradual.
    EXPECT_FLOAT_EQ(gun->currentRotationSpeed, gun->barrelRotationSpeed);
    gun->OnTriggerExit(*enemyCollider);
    world.Step(kDt);
    EXPECT_FALSE(gun->muzzelFlash->isPlaying());
    // Without a target a step takes away a fifth of the speed. At that rate the 100 steps below
    // leave next to nothing, since 0.8 to the power of 100 is about 2e-10.
    EXPECT_NEAR(gun->currentRotationSpeed, gun->barrelRotationSpeed * 0.8f, 1e-2f);
    for (int i = 0; i < 100; ++i) {
        world.Step(kDt);
    }
    EXPECT_LT(gun->currentRotationSpeed, 1.0f);
}

}  // namespace
}  // namespace combat::test
