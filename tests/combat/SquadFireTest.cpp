/*
 * Measures who fires, how often and from what distance, by counting how many times each muzzle
 * effect has played. Units are gained first by gathering boxes placed behind the leader, then
 * soldiers are placed in front and the world runs for some seconds. Soldiers in range drive the
 * squad's fire from their own steps, which is why counts are compared with the number of enemies.
 * One test calls BulletAutoFire directly to look at the timer alone.
 */
#include "combat/SpawaningPlayer.h"
#include "combat/touch_.h"
#include "engine/Effects.h"
#include "tests/combat/CombatFixture.h"

namespace combat::test {
namespace {

using SquadFireTest = CombatFixture;

// The parameter is the number of soldiers placed in range.
class SquadFire : public CombatFixture, public ::testing::WithParamInterface<int> {};

// Every enemy in range calls the squad's fire steps once per physics step, so the squad's rate of
// fire grows with the number of enemies in range.
TEST_P(SquadFire, ShotsPerTenSecondsFollowEnemiesInRange) {
    const int enemies = GetParam();
    content::LevelLayout units{"units", {Box("EnemyBox", -20, -20), Box("EnemyBox", 20, -20)}, {}, {}};
    engine::SceneObject* free = Place(units);
    leader->CollectBox(*free->Child(1));
    leader->CollectBox(*free->Child(2));
    world.Step(kDt);
    ASSERT_EQ(leader->spwanPlayerDups.size(), 2u);

    content::LevelLayout layout{"soldiers", {}, {}, {}};
    for (int i = 0; i < enemies; ++i) {
        // Soldiers stand at x -4, 0 and 4. The outer ones are about 12.6 away (4 across, 12
        // ahead), well inside the range of 25.
        layout.boxes.push_back(SoldierBox(static_cast<float>(i * 4 - 4), 12));
    }
    Place(layout);
    int leaderBefore = leader->shootPlayerEffect->playCount;
    StepSeconds(10);
    int leaderShots = leader->shootPlayerEffect->playCount - leaderBefore;
    // One shot per second for each enemy: 9 to 10 shots in ten seconds for one, 29 to 30 for
    // three. The margin allows for where in the interval the counting starts.
    EXPECT_GE(leaderShots, 10 * enemies - 1);
    EXPECT_LE(leaderShots, 10 * enemies);
    for (const auto& unit : leader->spwanPlayerDups) {
        auto* u = unit->GetComponent<SpawaningPlayer>();
        EXPECT_GE(u->shootPlayerEffect->playCount, 10 * enemies - 1);
        EXPECT_LE(u->shootPlayerEffect->playCount, 10 * enemies + 1);
    }
    EXPECT_TRUE(gm->changeCamera);
    EXPECT_EQ(gm->camint, 1);
}

INSTANTIATE_TEST_SUITE_P(EnemiesInRange, SquadFire, ::testing::Values(1, 3));

TEST_F(SquadFireTest, TargetWithoutHealthIsShotAtEveryCallAfterTheFirstInterval) {
    engine::SceneObject* dummy = world.CreateObject("Dummy");
    dummy->transform().SetPosition({0, 0, 10});
    world.Step(kDt);
    // The world is not stepped here, so the timer advances with the calls themselves: 50 * 0.02 is
    // one second, and no shot has been fired yet. With a target that has no health the timer is
    // not set back, so each of the next five calls fires.
    for (int i = 0; i < 50; ++i) {
        leader->BulletAutoFire(dummy);
    }
    EXPECT_EQ(leader->shootPlayerEffect->playCount, 0);
    for (int i = 0; i < 5; ++i) {
        leader->BulletAutoFire(dummy);
    }
    EXPECT_EQ(leader->shootPlayerEffect->playCount, 5);
}

TEST_F(SquadFireTest, DeadSquadLeaderStopsAndIdlesWhileUnitsFireOn) {
    content::LevelLayout units{"units", {Box("EnemyBox", -20, -20)}, {}, {}};
    leader->CollectBox(*Place(units)->Child(1));
    world.Step(kDt);
    Place({"soldier", {SoldierBox(0, 12)}, {}, {}});
    // Only the health is changed, without a hit, so the leader has to notice the state itself. The
    // units do not look at it: at one shot per second they fire at least twice in three seconds.
    squad->currentHealth = -1;
    engine::LogCapture log;
    StepSeconds(3);
    EXPECT_EQ(leader->shootPlayerEffect->playCount, 0);
    EXPECT_EQ(leader->animator_->lastTrigger, "idel");
    EXPECT_GT(log.Count("ebeny killed............"), 0);
    EXPECT_GE(leader->spwanPlayerDups[0]->GetComponent<SpawaningPlayer>()->shootPlayerEffect->playCount, 2);
}

TEST_F(SquadFireTest, SoldierEngagesOnlyStrictlyInsideItsRange) {
    struct Case {
        float distance;
        bool engages;
    };
    for (Case c : {Case{25.0f, false}, Case{24.9f, true}}) {
        SCOPED_TRACE(c.distance);
        // Health of 100000 keeps the soldier alive under fire for the whole case.
        engine::SceneObject* level = Place({"soldier", {SoldierBox(0, c.distance, 100000, 0.5f)}, {}, {}});
        // The soldier stands 0.6 above its box; put the leader level with it.
        leaderObject->transform().SetPosition({0, 0.6f, 0});
        int before = leader->shootPlayerEffect->playCount;
        StepSeconds(2);
        EXPECT_EQ(leader->shootPlayerEffect->playCount > before, c.engages);
        EXPECT_EQ(!leaderObject->GetComponent<touch_>()->enabled(), c.engages);
        world.Destroy(level);
        // Destroying the level is not a kill, so steering is switched on again by hand before the
        // next case.
        leaderObject->GetComponent<touch_>()->SetEnabled(true);
        world.Step(kDt);
    }
}

}  // namespace
}  // namespace combat::test
