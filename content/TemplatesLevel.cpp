/*
 * Builds a level's object tree from a LevelLayout: the ground, then walls, boxes, guns and
 * sweepers, all under the template's root. LevelTemplate returns a named template whose function
 * does this work when it is run. Soldiers are children of their boxes, and soldiers and guns share
 * AddShooter for their weapon, muzzle, animator and health. An object's origin is at its foot, so
 * colliders are centred half their height above it.
 */
#include "content/TemplatesLevel.h"

#include <algorithm>
#include <cmath>

#include "combat/CollectionBoxes.h"
#include "combat/EnemyMechineGun.h"
#include "combat/Enemy_Controller.h"
#include "combat/HealtBar.h"
#include "combat/Health.h"
#include "content/Encounter.h"
#include "content/Flanker.h"
#include "content/Sweeper.h"
#include "content/TemplateParts.h"
#include "content/TemplatesProjectiles.h"
#include "engine/Animator.h"
#include "engine/Physics.h"

namespace content {

namespace {

constexpr float kBoxSize = 1.2f;

void AddEnemyBar(engine::SceneObject& enemy, float height) {
    engine::SceneObject* bar = enemy.world().CreateObject("HealthBar", &enemy);
    bar->transform().SetLocalPosition({0, height, 0});
    bar->AddComponent<HealtBar>()->foregroundImage = AddBarImage(*bar, {0.95f, 0.2f, 0.2f, 1});
}

// Kind can be any component with these weapon fields, so Enemy_Controller and EnemyMechineGun are
// set up alike. The muzzle position is in the enemy's own coordinates and turns with it.
template <class Kind>
Kind* AddShooter(engine::SceneObject& enemy, engine::Vec3 muzzleAt, float fireRate, float range, int health) {
    auto* shooter = enemy.AddComponent<Kind>();
    shooter->gunfireRate = fireRate;
    shooter->shootRange = range;
    shooter->bulletPrefab = EnemyBulletTemplate();
    Muzzle muzzle = AddMuzzle(enemy, muzzleAt);
    shooter->firePostion = muzzle.point;
    shooter->enemyShootEffect = muzzle.flash;
    shooter->onenEmyShootEffect = muzzle.smoke;
    shooter->pointlight = muzzle.light;
    enemy.AddComponent<engine::Animator>();
    enemy.AddComponent<Health>()->startHealth = health;
    return shooter;
}

void BuildSoldier(engine::SceneObject& box, const SoldierSpec& spec, bool flanks) {
    engine::SceneObject* soldier = box.world().CreateObject("Soldier", &box);
    soldier->SetTag("Enemy");
    // Half the crate's height: the hull, 1.6 tall, then spans 0.6 to 2.2 above the box's origin,
    // and its upper metre stands clear of the 1.2 crate.
    soldier->transform().SetLocalPosition({0, 0.6f, 0});
    AddModel(*soldier, "soldier", engine::ShapeKind::Capsule, {0.7f, 1.6f, 0.7f},
             flanks ? palette::kFlanker : palette::kEnemy);
    auto* hull = soldier->AddComponent<engine::BoxCollider>();
    hull->size = {0.7f, 1.6f, 0.7f};
    hull->center = {0, 0.8f, 0};
    AddShooter<Enemy_Controller>(*soldier, {0, 0.9f, 0.5f}, spec.fireRate, spec.range, spec.health);
    // A flanker does not hold the squad while it runs in: the player may back off as it comes.
    soldier->AddComponent<Encounter>()->SetEnabled(!flanks);
    AddEnemyBar(*soldier, 2.0f);
}

void BuildBox(engine::SceneObject& level, const BoxSpec& spec, int index) {
    engine::SceneObject* box = level.world().CreateObject("Box" + std::to_string(index), &level);
    box->SetTag(spec.tag);
    box->transform().SetLocalPosition({spec.x, 0, spec.z});
    // A box with a soldier is a crate to break; the others are pickups that glow in the colour of
    // the unit they give. A flanker's box is a crate whatever it gives: it comes at the squad.
    const bool pickup = spec.tag != "EnemyBox" && !spec.flank;
    const engine::Color colour = !pickup                     ? palette::kBox
                                 : spec.tag == "MechineGun"  ? palette::kGunner
                                 : spec.tag == "LaderPlayer" ? palette::kLaser
                                                             : palette::kUnit;
    AddModel(*box, pickup ? "pickup" : "crate", engine::ShapeKind::Box, {kBoxSize, kBoxSize, kBoxSize},
             colour);
    auto* hull = box->AddComponent<engine::BoxCollider>();
    hull->size = {kBoxSize, kBoxSize, kBoxSize};
    // Lifted by 0.6, the collider spans 0 to 1.2 and its underside lies at the box's origin.
    hull->center = {0, kBoxSize / 2, 0};
    box->AddComponent<CollectionBoxes>();
    // The spec alone decides whether a soldier is built, not the tag. It hangs on the box, so when
    // a Flanker moves the box the soldier rides along.
    if (spec.soldier) {
        BuildSoldier(*box, *spec.soldier, spec.flank.has_value());
    }
    if (spec.flank) {
        // A box that moves is a body (kinematic: it moves only as the flanker sets it), not a static
        // solid the physics keeps in its lasting grid.
        box->AddComponent<engine::Rigidbody>()->isKinematic = true;
        auto* flanker = box->AddComponent<Flanker>();
        flanker->wake = spec.flank->wake;
        flanker->speed = spec.flank->speed;
        flanker->run = spec.flank->run;
        flanker->hits = spec.flank->hits;
    }
}

void BuildGun(engine::SceneObject& level, const GunSpec& spec, int index) {
    engine::SceneObject* gun = level.world().CreateObject("Gun" + std::to_string(index), &level);
    gun->SetTag("Enemy");
    gun->transform().SetLocalPosition({spec.x, 0, spec.z});
    // The turn is about the vertical axis and carries the muzzle with it, which sits 0.8 ahead of
    // the centre and so outside the hull, whose half depth is 0.5.
    gun->transform().SetLocalRotation(engine::Quat::Euler(0, spec.facing, 0));
    AddModel(*gun, "gun", engine::ShapeKind::Box, {1, 1.5f, 1}, palette::kEnemy);
    auto* hull = gun->AddComponent<engine::BoxCollider>();
    hull->size = {1, 1.5f, 1};
    hull->center = {0, 0.75f, 0};
    AddShooter<EnemyMechineGun>(*gun, {0, 1.5f, 0.8f}, spec.fireRate, spec.range, spec.health);
    AddEnemyBar(*gun, 2.2f);
}

void BuildWall(engine::SceneObject& level, const WallSpec& spec, int index) {
    engine::SceneObject* wall = level.world().CreateObject("Wall" + std::to_string(index), &level);
    wall->transform().SetLocalPosition({spec.x, 0, spec.z});
    AddShape(*wall, engine::ShapeKind::Box, {spec.width, 2, spec.depth}, palette::kWall);
    // The collider has the same size as the visible shape, so what blocks matches what is seen.
    auto* hull = wall->AddComponent<engine::BoxCollider>();
    hull->size = {spec.width, 2, spec.depth};
    hull->center = {0, 1, 0};
}

// The blade gets no collider: Sweeper finds the leader by its own distance test, which is why it
// is given half sizes. It starts at fromX heading towards larger x; if fromX is the larger end,
// the first step clamps it there and turns it round.
void BuildSweeper(engine::SceneObject& level, const SweeperSpec& spec, int index) {
    engine::SceneObject* blade = level.world().CreateObject("Sweeper" + std::to_string(index), &level);
    blade->SetTag("Hazard");
    blade->transform().SetLocalPosition({spec.fromX, 0, spec.z});
    constexpr float kDepth = 0.8f, kHeight = 0.6f;
    AddShape(*blade, engine::ShapeKind::Box, {spec.width, kHeight, kDepth}, palette::kHazard);
    auto* sweeper = blade->AddComponent<Sweeper>();
    sweeper->fromX = spec.fromX;
    sweeper->toX = spec.toX;
    sweeper->speed = spec.speed;
    sweeper->halfWidth = spec.width / 2;
    sweeper->halfDepth = kDepth / 2;
    sweeper->hits = spec.hits;
}

// Half the ground's width and length: at least the default floor, and far enough past the
// outermost box, gun and wall that the whole course stands on it.
engine::Vec3 GroundHalfExtent(const LevelLayout& layout) {
    constexpr float kMargin = 10;
    float halfX = 20, halfZ = 200;
    // Grows each half only when an object needs more. A box at x 15 needs 15 + 0.6 + 10 = 25.6,
    // which beats 20; one at z 150 needs 160.6 and leaves 200 as it is. Absolute values serve
    // because the ground is centred on the root, so one far object widens both sides.
    auto cover = [&](float x, float z, float halfWidth, float halfDepth) {
        halfX = std::max(halfX, std::abs(x) + halfWidth + kMargin);
        halfZ = std::max(halfZ, std::abs(z) + halfDepth + kMargin);
    };
    for (const BoxSpec& b : layout.boxes) {
        cover(b.x, b.z, kBoxSize / 2, kBoxSize / 2);
    }
    for (const GunSpec& g : layout.guns) {
        // 1 each way covers the 1 by 1 gun at any facing, as its corners reach about 0.71 from its
        // centre.
        cover(g.x, g.z, 1, 1);
    }
    for (const WallSpec& w : layout.walls) {
        cover(w.x, w.z, w.width / 2, w.depth / 2);
    }
    return {halfX, 0, halfZ};
}

}  // namespace

engine::Template LevelTemplate(const LevelLayout& layout) {
    // The layout is copied into the function, so the template can outlive the caller's layout and
    // be run more than once.
    return {layout.name, [layout](engine::SceneObject& root) {
                engine::SceneObject* ground = root.world().CreateObject("Ground", &root);
                engine::Vec3 half = GroundHalfExtent(layout);
                // The extents are halves, so a half.x of 25.6 gives a plane 51.2 wide.
                AddModel(*ground, "ground", engine::ShapeKind::Plane, {2 * half.x, 0.01f, 2 * half.z},
                         palette::kGround);
                for (std::size_t i = 0; i < layout.walls.size(); ++i) {
                    BuildWall(root, layout.walls[i], static_cast<int>(i));
                }
                for (std::size_t i = 0; i < layout.boxes.size(); ++i) {
                    BuildBox(root, layout.boxes[i], static_cast<int>(i));
                }
                for (std::size_t i = 0; i < layout.guns.size(); ++i) {
                    BuildGun(root, layout.guns[i], static_cast<int>(i));
                }
                for (std::size_t i = 0; i < layout.sweepers.size(); ++i) {
                    BuildSweeper(root, layout.sweepers[i], static_cast<int>(i));
                }
            }};
}

}  // namespace content
