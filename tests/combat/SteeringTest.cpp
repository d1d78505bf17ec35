/*
 * Covers the leader's steering, the following camera and the fixed enemy gun. Each test sets an
 * input or a flag, steps the world for a known time and compares distances, offsets or shot
 * counts. The gun test relies on squad health to stop and restart the fire.
 */
#include "combat/Camer_Follow.h"
#include "combat/EnemyMechineGun.h"
#include "combat/touch_.h"
#include "engine/Effects.h"
#include "tests/combat/CombatFixture.h"

namespace combat::test {
namespace {

using SteeringTest = CombatFixture;

TEST_F(SteeringTest, JoystickFullyUpMovesTheLeaderEightUnitsPerSecond) {
    world.Step(kDt);
    engine::Vec3 start = leaderObject->transform().position();
    // A second without input first, to show that the leader does not drift by itself.
    StepSeconds(1);
    EXPECT_EQ(leaderObject->transform().position(), start);
    joystick->SetInput({0, 1});
    StepSeconds(1);
    EXPECT_NEAR(leaderObject->transform().position().z - start.z, 8.0f, 1e-3f);
    joystick->SetInput({1, 0});
    StepSeconds(0.5f);
    EXPECT_NEAR(leaderObject->transform().position().x - start.x, 4.0f, 1e-3f);
}

TEST_F(SteeringTest, CameraCoversItsShareOfTheWayEachStepWhateverTheStepLength) {
    for (float step : {0.02f, 0.01f}) {
        SCOPED_TRACE(step);
        world.time().fixedDeltaTime = step;
        // The component is added in the first round only and then reused with the other step
        // length. Its first step runs before the camera is put in place, so it does not count in
        // the measurement.
        auto* follow = camera->GetComponent<Camer_Follow>();
        if (!follow) {
            follow = camera->AddComponent<Camer_Follow>();
            world.Step(step);
        }
        camera->transform().SetPosition({0, 10, -10});
        float before = engine::Distance(camera->transform().position(), leaderObject->transform().position());
        world.Step(step);
        float after = engine::Distance(camera->transform().position(), leaderObject->transform().position());
        // The share is 0.0125 per step for both lengths: 10 units away becomes 9.875 whether the
        // step took 0.02 or 0.01 seconds.
        EXPECT_NEAR(after, before * (1 - 0.0125f), 1e-3f);
    }
}

TEST_F(SteeringTest, CombatViewKeepsItsOffsetUntilTheEnemyDies) {
    auto* follow = camera->AddComponent<Camer_Follow>();
    follow->offset = {0, 12, -12};
    world.Step(kDt);
    gm->changeCamera = true;
    // While changeCamera is set, the follower leaves this offset alone. Once the flag is cleared,
    // it brings back the 12, -12 it had before the fight.
    follow->offset = {0, 6, -6};
    world.Step(kDt);
    EXPECT_EQ(follow->offset, (engine::Vec3{0, 6, -6}));
    gm->changeCamera = false;
    world.Step(kDt);
    EXPECT_EQ(follow->offset, (engine::Vec3{0, 12, -12}));
}

TEST_F(SteeringTest, GunFiresOncePerSecondAtAnyDistanceAndBurstsAfterARevival) {
    engine::SceneObject* level = Place({"gun", {}, {{0, 200, 180, 100, 1, 25}}, {}});
    auto* gun = level->Child(1)->GetComponent<EnemyMechineGun>();
    StepSeconds(10);
    int shots = gun->enemyShootEffect->playCount;
    EXPECT_GE(shots, 9);
    EXPECT_LE(shots, 10);
    EXPECT_EQ(leader->shootPlayerEffect->playCount, 0);
    squad->currentHealth = -1;
    StepSeconds(5);
    EXPECT_EQ(gun->enemyShootEffect->playCount, shots);
    // The wait ran out while the squad was down, so the gun fires in both of the next two steps
    // instead of a second apart.
    squad->currentHealth = 5;
    world.Step(kDt);
    world.Step(kDt);
    EXPECT_EQ(gun->enemyShootEffect->playCount, shots + 2);
}

}  // namespace
}  // namespace combat::test
