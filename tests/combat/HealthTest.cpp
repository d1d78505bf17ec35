/*
 * Plays through the ways enemy and squad health can run out, and what a death sets off. Most tests
 * place a level through the fixture, call TakeDamage directly and then read the counter on gm, the
 * result on ui and the state of box and leader. Much of a death takes effect inside the TakeDamage
 * call. The world is stepped where something works per step: a soldier taking hold of the squad,
 * an object being removed, or a page that appears after a delay.
 */
#include "combat/CollectionBoxes.h"
#include "combat/Enemy_Controller.h"
#include "combat/HealtBar.h"
#include "combat/Health.h"
#include "combat/PlayerHealthBar.h"
#include "combat/touch_.h"
#include "engine/Physics.h"
#include "tests/combat/CombatFixture.h"

namespace combat::test {
namespace {

using HealthTest = CombatFixture;

// Boxes start at the level's child 1, so box 0 maps to Child(1) and the default picks the first
// soldier.
Health* SoldierHealth(engine::SceneObject* level, int box = 0) {
    return level->Child(box + 1)->GetComponentInChildren<Health>();
}

TEST_F(HealthTest, EnemyDiesOnceOnTheHitThatEmptiesIt) {
    engine::SceneObject* level = Place({"two", {SoldierBox(0, 40, 100), SoldierBox(5, 40, 100)}, {}, {}});
    ASSERT_EQ(gm->killedEnemys, 2);
    Health* health = SoldierHealth(level);
    engine::LogCapture log;
    // 19 hits of 5 take the soldier from 100 to 5, one hit short of death.
    for (int i = 0; i < 19; ++i) {
        health->TakeDamage(5);
    }
    EXPECT_FALSE(health->isEnemyDie);
    health->TakeDamage(5);
    health->TakeDamage(5);  // same step, already dead
    EXPECT_TRUE(health->isEnemyDie);
    // Health is not clamped and keeps falling after death: 100 - 21 * 5 = -5. The death itself
    // must not repeat, so killedEnemys drops once, from 2 to 1, and the second soldier keeps the
    // level undecided.
    EXPECT_EQ(health->currentHealth, -5);
    EXPECT_EQ(gm->killedEnemys, 1);
    EXPECT_EQ(log.Count("44444444444444444444441"), 1);
    EXPECT_EQ(ui->result(), UiHandler::Result::None);
}

TEST_F(HealthTest, OverkillStillKillsAndTheLastKillWins) {
    engine::SceneObject* level = Place({"one", {SoldierBox(0, 40, 3)}, {}, {}});
    Health* health = SoldierHealth(level);
    health->TakeDamage(5);
    EXPECT_EQ(health->currentHealth, -2);
    // killedEnemys counts down from the number of enemies placed. Reaching 0 is what wins the
    // level, even when the last hit overshoots (3 - 5 = -2).
    EXPECT_EQ(gm->killedEnemys, 0);
    EXPECT_EQ(ui->result(), UiHandler::Result::Won);
}

TEST_F(HealthTest, DeathFreesTheBoxAndTheSquad) {
    engine::SceneObject* level = Place({"one", {SoldierBox(0, 10, 10)}, {}, {}});
    auto* box = level->Child(1)->GetComponent<CollectionBoxes>();
    EXPECT_FALSE(box->enemyKilled);
    world.Step(kDt);  // the encounter holds the squad
    auto* steering = leaderObject->GetComponent<touch_>();
    auto* body = leaderObject->GetComponent<engine::Rigidbody>();
    EXPECT_FALSE(steering->enabled());
    EXPECT_TRUE(body->isKinematic);
    EXPECT_EQ(gm->camint, 1);
    // Taken while the soldier still exists. The Ref turns null when the object is destroyed, which
    // is how the removal is seen at the end.
    engine::Ref<engine::SceneObject> soldier = &SoldierHealth(level)->object();
    SoldierHealth(level)->TakeDamage(10);
    // No step has run since the hit, so box, steering, body and camera state must all be released
    // by TakeDamage itself. Only the soldier's removal is left to the next step.
    EXPECT_TRUE(box->enemyKilled);
    EXPECT_TRUE(box->isbox);
    EXPECT_TRUE(steering->enabled());
    EXPECT_FALSE(body->isKinematic);
    EXPECT_FALSE(gm->changeCamera);
    EXPECT_EQ(gm->camint, 0);
    EXPECT_FALSE(leader->myLight->enabled());
    world.Step(kDt);
    EXPECT_FALSE(soldier);
}

// Each soldier in range holds the squad on its own. The first death releases it at once, but the
// survivor takes hold again in the next step, so the release lasts only until then. After the
// second death nobody is left to do that, and the squad stays free through the step.
TEST_F(HealthTest, SurvivingSoldierInRangeHoldsTheSquadAgain) {
    engine::SceneObject* level = Place({"two", {SoldierBox(-2, 10, 10), SoldierBox(2, 12, 10)}, {}, {}});
    world.Step(kDt);
    auto* steering = leaderObject->GetComponent<touch_>();
    auto* body = leaderObject->GetComponent<engine::Rigidbody>();
    SoldierHealth(level, 0)->TakeDamage(10);
    EXPECT_TRUE(steering->enabled());
    EXPECT_EQ(gm->camint, 0);
    world.Step(kDt);
    EXPECT_FALSE(steering->enabled());
    EXPECT_TRUE(body->isKinematic);
    EXPECT_EQ(gm->camint, 1);
    SoldierHealth(level, 1)->TakeDamage(10);
    world.Step(kDt);
    EXPECT_TRUE(steering->enabled());
    EXPECT_FALSE(body->isKinematic);
    EXPECT_EQ(ui->result(), UiHandler::Result::Won);
}

TEST_F(HealthTest, SoldierWithoutABoxStillFightsAndDies) {
    engine::SceneObject* soldier = nullptr;
    {
        engine::World::BuildScope scope(world);
        soldier = world.CreateObject("Loner");
        soldier->transform().SetPosition({0, 0, 10});
        soldier->AddComponent<Enemy_Controller>()->gunfireRate = 60;
        soldier->AddComponent<Health>()->startHealth = 5;
    }
    world.Step(kDt);
    // No level was placed, so this count comes from the soldier alone: an enemy outside any box
    // still has to be counted, and its death has to be taken off again.
    EXPECT_EQ(gm->killedEnemys, 1);
    soldier->GetComponent<Health>()->TakeDamage(5);
    EXPECT_EQ(gm->killedEnemys, 0);
}

TEST_F(HealthTest, LastEnemyAfterTheSquadDiedIsNoWin) {
    engine::SceneObject* level = Place({"one", {SoldierBox(0, 40, 5)}, {}, {}});
    // Set by hand to stand for a dead squad. The kill must still bring the count to 0, but may no
    // longer turn it into a win.
    gm->isLevelfail = true;
    SoldierHealth(level)->TakeDamage(5);
    EXPECT_EQ(gm->killedEnemys, 0);
    EXPECT_EQ(ui->result(), UiHandler::Result::None);
}

TEST_F(HealthTest, SquadDiesOnTheThirtyFourthHit) {
    world.Step(kDt);
    ASSERT_EQ(squad->currentHealth, 100);
    // 33 * 3 = 99 leaves the squad alive on its last point. The next hit takes it to -2, so this
    // death too goes below zero.
    for (int i = 0; i < 33; ++i) {
        squad->TakeDamage(50);  // every hit costs 3, whatever is passed
    }
    EXPECT_EQ(squad->currentHealth, 1);
    EXPECT_FALSE(gm->isLevelfail);
    engine::LogCapture log;
    squad->TakeDamage(1);
    EXPECT_EQ(squad->currentHealth, -2);
    EXPECT_TRUE(gm->isLevelfail);
    EXPECT_EQ(ui->result(), UiHandler::Result::Lost);
    EXPECT_EQ(leaderObject->Child(0)->GetComponent<engine::Animator>()->lastTrigger, "Death");
    // Result, trigger and isLevelfail are visible right after the hit, while the fail page needs
    // time to pass before it is checked.
    StepSeconds(2.1f);
    EXPECT_EQ(log.Count("playerdied.........."), 1);
    EXPECT_TRUE(ui->Lfail_Page->activeSelf());
}

TEST_F(HealthTest, BarsShowTheAnnouncedFraction) {
    engine::SceneObject* level = Place({"one", {SoldierBox(0, 40, 100)}, {}, {}});
    Health* health = SoldierHealth(level);
    auto* enemyBar = health->object().GetComponentInChildren<HealtBar>();
    health->TakeDamage(5);
    EXPECT_FLOAT_EQ(enemyBar->foregroundImage->fillAmount, 0.95f);

    auto* squadBar = leaderObject->GetComponentInChildren<PlayerHealthBar>();
    float announced = 0;
    squad->OnHealthPctChanged.Add([&](float pct) { announced = pct; });
    // Above the full 100 on purpose: 113 - 3 = 110 is announced as 1.1 without a limit, while the
    // bar's image stops at 1.0.
    squad->currentHealth = 113;
    squad->TakeDamage(3);
    EXPECT_FLOAT_EQ(announced, 1.1f);
    EXPECT_FLOAT_EQ(squadBar->foregroundImage->fillAmount, 1.0f);
    // Unlike TakeDamage, this applies the amount it is given: 110 - 55 = 55, a fill of 0.55.
    squad->ModifHealth(-55);
    EXPECT_FLOAT_EQ(squadBar->foregroundImage->fillAmount, 0.55f);
}

}  // namespace
}  // namespace combat::test
