/*
 * Checks what a shot does on contact and how it flies. Contact tests hand a collider straight to
 * Strike, whose return value tells whether it counted as a hit, and then read the health on the
 * other side. Flight tests set targetPostion, step the world and follow the shot's position or its
 * lifetime. A shot that has hit, lost its target or run out of time is removed, and this shows
 * only after steps.
 */
#include "combat/Bullet.h"
#include "combat/BulletLaderPlayer.h"
#include "combat/BulletMechineGun.h"
#include "combat/BulletSpawanPlayer.h"
#include "combat/EnemyBullet.h"
#include "combat/Health.h"
#include "combat/LaderPlayer.h"
#include "combat/MechineGun.h"
#include "combat/SpawaningPlayer.h"
#include "content/TemplatesProjectiles.h"
#include "engine/Physics.h"
#include "tests/combat/CombatFixture.h"

namespace combat::test {
namespace {

// Supplies one enemy with 100 health and shots made from templates. Shot looks the component up by
// the base type SquadProjectile, so one helper serves the leader's and the units' bullets;
// EnemyBullet is not created through it.
class Projectiles : public CombatFixture {
  protected:
    // An enemy with a collider, far from the squad so nothing else touches it.
    Health* Target() {
        engine::SceneObject* level = Place({"one", {SoldierBox(30, 60, 100)}, {}, {}});
        return level->Child(1)->GetComponentInChildren<Health>();
    }
    SquadProjectile* Shot(const engine::Template& tmpl, engine::Vec3 at = {}) {
        return world.Instantiate(tmpl, at)->GetComponent<SquadProjectile>();
    }
};

TEST_F(Projectiles, LeaderShotDealsFiveWhateverTheLeadersSettings) {
    Health* target = Target();
    SquadProjectile* shot = Shot(content::LeaderBulletTemplate());
    engine::LogCapture log;
    EXPECT_TRUE(shot->Strike(*target->GetComponent<engine::Collider>()));
    EXPECT_EQ(target->currentHealth, 95);
    // The log names the parent of the object that was hit, here the soldier's box.
    EXPECT_EQ(log.Count("playerhittttttt" + target->object().parent()->name()), 1);
    world.Step(kDt);
    EXPECT_EQ(world.FindObjectOfType<Bullet>(), nullptr);
}

// The order is the point: a unit with damage 2, then the shot, then a unit with damage 7. The shot
// deals 7, so the value is read from the newest unit of its kind when it strikes, not stored when
// it is created.
TEST_F(Projectiles, UnitShotDealsTheNewestUnitsDamageOfItsKind) {
    struct Case {
        engine::Template unit;
        engine::Template projectile;
    };
    std::vector<Case> cases = {{content::SpawnUnitTemplate(), content::SpawnUnitBulletTemplate()},
                               {content::MechineGunUnitTemplate(), content::MechineGunBulletTemplate()},
                               {content::LaderUnitTemplate(), content::LaderBulletTemplate()}};
    Health* target = Target();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit.name);
        world.Instantiate(c.unit, {-20, 0, -20})->GetComponent<SquadUnit>()->damageRate = 2;
        SquadProjectile* shot = Shot(c.projectile);
        world.Instantiate(c.unit, {-20, 0, -20})->GetComponent<SquadUnit>()->damageRate = 7;
        // The target is shared by the three cases and loses 7 in each, so the health is read again
        // every time: 100, 93, 86.
        int before = target->currentHealth;
        shot->Strike(*target->GetComponent<engine::Collider>());
        EXPECT_EQ(target->currentHealth, before - 7);
    }
}

TEST_F(Projectiles, ShotIgnoresCollidersWithoutHealth) {
    engine::SceneObject* wall = world.CreateObject("Wall");
    auto* collider = wall->AddComponent<engine::BoxCollider>();
    SquadProjectile* shot = Shot(content::LeaderBulletTemplate());
    // A shot goes when its target does, so this one gets a target that stays. Its being there
    // after the step then shows that the failed strike did not use it up.
    shot->targetPostion = world.CreateObject("Dummy");
    EXPECT_FALSE(shot->Strike(*collider));
    world.Step(kDt);
    EXPECT_NE(world.FindObjectOfType<Bullet>(), nullptr);
}

TEST_F(Projectiles, TargetBehindTheShotIsNeverHitAndTheShotExpires) {
    Health* target = Target();
    // The leader's shot looks along its forward (+z); the target sits behind it.
    SquadProjectile* shot =
        Shot(content::LeaderBulletTemplate(), target->transform().position() + engine::Vec3{0, 1, 3});
    shot->targetPostion = &target->object();
    // A Ref turns null once the shot is destroyed, so it can be tested after the removal, when the
    // plain pointer must no longer be used.
    engine::Ref<SquadProjectile> alive = shot;
    // 2.9 and then 3.1 seconds bracket the end of the shot's life.
    StepSeconds(2.9f);
    EXPECT_TRUE(alive);
    StepSeconds(0.2f);
    EXPECT_FALSE(alive);
    EXPECT_EQ(target->currentHealth, 100);
}

TEST_F(Projectiles, ShotHomesAFifthOfTheWayPerStepAndGoesWithItsTarget) {
    Health* target = Target();
    // Shots aim one unit above the target's position, so distances are measured to that point.
    engine::Vec3 destination = target->transform().position() + engine::Vec3::Up();
    engine::Vec3 start = destination + engine::Vec3{10, 0, 0};
    SquadProjectile* shot = Shot(content::SpawnUnitBulletTemplate(), start);
    shot->targetPostion = &target->object();
    engine::Ref<SquadProjectile> alive = shot;
    world.Step(kDt);
    // One step covers a fifth of what is left: from 10 to 10 * 0.8 = 8.
    EXPECT_NEAR(engine::Distance(shot->transform().position(), destination), 8.0f, 1e-3f);
    // With its target gone the shot must go too; it gets two steps to notice and be removed.
    world.Destroy(&target->object());
    world.Step(kDt);
    world.Step(kDt);
    EXPECT_FALSE(alive);
}

TEST_F(Projectiles, EnemyShotDamagesTheSquadThroughAChildOfTheLeader) {
    world.Step(kDt);
    auto* shot =
        world.Instantiate(content::EnemyBulletTemplate(), {0, 1.5f, 20})->GetComponent<EnemyBullet>();
    // The shot is given no target by the test; it finds the leader's AimPoint itself during this
    // step.
    world.Step(kDt);
    EXPECT_EQ(shot->targetPostion.get(), leaderObject->FindChild("AimPoint"));
    engine::LogCapture log;
    auto* aim = leaderObject->FindChild("AimPoint")->GetComponent<engine::Collider>();
    // The collider belongs to a child, while the health belongs to the squad, so the strike has to
    // find its way from the child to the squad. The hit costs 3: 100 - 3 = 97.
    EXPECT_TRUE(shot->Strike(*aim));
    EXPECT_EQ(squad->currentHealth, 97);
    EXPECT_EQ(log.Count("enemyhitttttttPlayer"), 1);
}

TEST_F(Projectiles, EnemyShotMissesWhatIsNotTheSquadAndFliesOn) {
    engine::SceneObject* level = Place({"box", {Box("EnemyBox", 0, 30)}, {}, {}});
    auto* shot =
        world.Instantiate(content::EnemyBulletTemplate(), {0, 1.5f, 20})->GetComponent<EnemyBullet>();
    engine::LogCapture log;
    // A box is not part of the squad, so the strike reports no hit and costs no health. The log
    // names the box's parent, the level.
    EXPECT_FALSE(shot->Strike(*level->Child(1)->GetComponent<engine::Collider>()));
    EXPECT_EQ(log.Count("enemynottttttttttttttthittttttt" + level->name()), 1);
    EXPECT_EQ(squad->currentHealth, 100);
}

}  // namespace
}  // namespace combat::test
