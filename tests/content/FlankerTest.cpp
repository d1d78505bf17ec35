// A flanker waits at the side until the leader comes within its wake distance, runs at the leader
// without holding the squad, strikes once on arrival and is thrown back, or stands at the end of its
// run; standing, it holds the squad like any soldier. One shot down on its way stops where it
// fell, its box free to gather.

#include <gtest/gtest.h>

#include "combat/CollectionBoxes.h"
#include "combat/Health.h"
#include "combat/touch_.h"
#include "content/Flanker.h"
#include "tests/combat/CombatFixture.h"

namespace content::test {
namespace {

class FlankerTest : public combat::test::CombatFixture {
  protected:
    // One flanker at (x, z) of `health` that never fires within a test's time.
    Flanker* PlaceFlanker(float x, float z, int health = 100000, FlankSpec flank = {28, 5, 20, 4}) {
        LevelLayout layout;
        layout.name = "flank";
        BoxSpec box = SoldierBox(x, z, health);
        box.flank = flank;
        layout.boxes.push_back(box);
        Place(layout);
        return world.FindObjectsOfType<Flanker>().at(0);
    }
    float GroundDistance(const Flanker& f) const {
        const engine::Vec3 a = f.transform().position(), b = leaderObject->transform().position();
        return engine::Vec2{a.x - b.x, a.z - b.z}.Length();
    }
    bool SquadHeld() const { return !leaderObject->GetComponent<touch_>()->enabled(); }
};

TEST_F(FlankerTest, WaitsBeyondItsWakeAndRunsAtTheLeaderWithoutHoldingTheSquad) {
    Flanker* f = PlaceFlanker(12, 28.5f);  // 30.9 away
    StepSeconds(1);
    EXPECT_FLOAT_EQ(f->transform().position().z, 28.5f);
    EXPECT_FALSE(f->Running());

    leaderObject->transform().SetPosition({0, 0, 6});  // 25.4 away: awake, and within its range
    StepSeconds(1);
    EXPECT_TRUE(f->Running());
    EXPECT_NEAR(GroundDistance(*f), 25.4f - 5, 0.3f);
    EXPECT_GT(f->Velocity().Length(), 4.5f);
    EXPECT_FALSE(SquadHeld()) << "a running flanker lets the squad move";
}

TEST_F(FlankerTest, StrikesOnceOnArrivalIsThrownBackAndThenHoldsTheSquad) {
    Flanker* f = PlaceFlanker(3, 10, 100000, {28, 5, 20, 6});
    const int before = squad->currentHealth;
    StepSeconds(3);
    ASSERT_TRUE(f->Struck());
    EXPECT_EQ(before - squad->currentHealth, 6 * PlayerHealthNew::kHitDamage);
    EXPECT_NEAR(GroundDistance(*f), 4, 0.05f);
    EXPECT_TRUE(SquadHeld());
    StepSeconds(3);
    EXPECT_EQ(before - squad->currentHealth, 6 * PlayerHealthNew::kHitDamage) << "one strike only";
    EXPECT_NEAR(GroundDistance(*f), 4, 0.05f) << "a struck flanker stands";
}

TEST_F(FlankerTest, StandsAtTheEndOfItsRunAndHoldsTheSquad) {
    Flanker* f = PlaceFlanker(12, 24, 100000, {28, 5, 8, 4});  // 26.9 away
    const int before = squad->currentHealth;
    StepSeconds(3);
    EXPECT_TRUE(f->Standing());
    EXPECT_FALSE(f->Struck());
    EXPECT_NEAR(GroundDistance(*f), 26.9f - 8, 0.2f);
    EXPECT_EQ(squad->currentHealth, before);
    EXPECT_TRUE(SquadHeld()) << "within its range, standing";
}

TEST_F(FlankerTest, OneShotDownStopsWhereItFellWithItsBoxFree) {
    Flanker* f = PlaceFlanker(12, 20, 1);
    StepSeconds(2);
    auto* box = f->GetComponent<CollectionBoxes>();
    ASSERT_TRUE(box->enemyKilled);
    const engine::Vec3 fell = f->transform().position();
    EXPECT_GT(GroundDistance(*f), 5);
    StepSeconds(2);
    EXPECT_EQ(f->transform().position().z, fell.z);
    EXPECT_EQ(f->Velocity().Length(), 0);
    EXPECT_FALSE(f->Struck());
}

TEST_F(FlankerTest, KeepsInsideItsLane) {
    Flanker* f = PlaceFlanker(12, 2);
    leaderObject->transform().SetPosition({20, 0, 2});
    StepSeconds(3);
    EXPECT_LE(f->transform().position().x, f->laneX);
}

}  // namespace
}  // namespace content::test
