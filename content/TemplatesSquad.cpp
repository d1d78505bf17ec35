/*
 * Assembles the player's squad: the leader is built straight into the world, while the units it
 * gains are returned as templates. CreateLeader hands the leader's shooter its bullet template and
 * the unit templates, so whatever is wired here decides what later shots and units are made of.
 * Leader and units each take their firing point, flash, smoke and light from one AddMuzzle call,
 * which ties these to the object that does the aiming. The order in which the leader's children
 * are created matters, as the first two are known by position.
 */
#include "content/TemplatesSquad.h"

#include "combat/BulletDetector.h"
#include "combat/LaderPlayer.h"
#include "combat/MechineGun.h"
#include "combat/PlayerHealthBar.h"
#include "combat/PlayerHealthNew.h"
#include "combat/PlayerShootingController.h"
#include "combat/SpawaningPlayer.h"
#include "combat/touch_.h"
#include "content/TemplateParts.h"
#include "content/TemplatesProjectiles.h"
#include "engine/Animator.h"
#include "engine/Physics.h"

namespace content {

namespace {

// Does the wiring common to the unit kinds. Kind must have every member assigned below under
// exactly these names, odd spellings included, or the template does not compile.
template <class Kind>
void BuildUnit(engine::SceneObject& root, int damage, const engine::Template& projectile, bool turret,
               const char* model, engine::Color colour) {
    engine::World& world = root.world();
    auto* unit = root.AddComponent<Kind>();
    unit->damageRate = damage;
    unit->bulletPrefab = projectile;
    unit->animator_ = root.AddComponent<engine::Animator>();
    AddModel(root, model, engine::ShapeKind::Capsule, {0.6f, 1.4f, 0.6f}, colour);
    // The machine gun aims only its turret; the others turn as a whole.
    engine::SceneObject* holder = &root;
    if (turret) {
        holder = world.CreateObject("Turret", &root);
        holder->transform().SetLocalPosition({0, 1.0f, 0});
        AddModel(*holder, "turret", engine::ShapeKind::Box, {0.3f, 0.3f, 0.8f}, colour);
    }
    // The muzzle hangs on the holder, so it swings with the turret where there is one. Its offset
    // is relative to that holder: a turret at height 1.0 with offset (0, 0, 0.5) fires from height
    // 1.0, while a unit without a turret fires from height 1.2, 0.4 ahead of its origin.
    Muzzle muzzle = AddMuzzle(*holder, turret ? engine::Vec3{0, 0, 0.5f} : engine::Vec3{0, 1.2f, 0.4f});
    unit->firePostion = muzzle.point;
    unit->shootPlayerEffect = muzzle.flash;
    unit->shootPostionEffect = muzzle.smoke;
    unit->myLight = muzzle.light;
}

// Formation slot positions around and behind the leader.
constexpr engine::Vec3 kSlotPositions[kSquadSlots] = {
    {-1.5f, 0, -1},   {1.5f, 0, -1}, {0, 0, -2.2f},  {-3, 0, -1.6f}, {3, 0, -1.6f},     {-1.5f, 0, -3.2f},
    {1.5f, 0, -3.2f}, {0, 0, -4.2f}, {-3, 0, -3.6f}, {3, 0, -3.6f},  {-1.5f, 0, -5.2f}, {1.5f, 0, -5.2f}};

}  // namespace

engine::Template SpawnUnitTemplate() {
    return {"SpawaningPlayer", [](engine::SceneObject& root) {
                // Runs each time the template is applied, so the bullet template is made afresh
                // for each unit.
                BuildUnit<SpawaningPlayer>(root, kSpawnUnitDamage, SpawnUnitBulletTemplate(), false,
                                           "rifleman", palette::kUnit);
            }};
}

engine::Template MechineGunUnitTemplate() {
    return {"MechineGun", [](engine::SceneObject& root) {
                BuildUnit<MechineGun>(root, kMechineGunUnitDamage, MechineGunBulletTemplate(), true, "gunner",
                                      palette::kGunner);
            }};
}

engine::Template LaderUnitTemplate() {
    return {"LaderPlayer", [](engine::SceneObject& root) {
                BuildUnit<LaderPlayer>(root, kLaderUnitDamage, LaderBulletTemplate(), false, "lasergunner",
                                       palette::kLaser);
            }};
}

// DressLeader finds this object by the name "Player" and its model by the child name "Model", so
// both names must stay in step with that function.
engine::SceneObject* CreateLeader(engine::World& world, engine::Joystick& joystick) {
    engine::SceneObject* leader = world.CreateObject("Player");
    leader->SetTag("Player");

    // Child 0: the model, which aims at the target; the muzzle turns with it.
    engine::SceneObject* model = world.CreateObject("Model", leader);
    // This is the animator the shooter drives; the leader's own root gets a separate one further
    // down.
    auto* modelAnimator = model->AddComponent<engine::Animator>();
    AddModel(*model, "leader", engine::ShapeKind::Capsule, {0.8f, 1.8f, 0.8f}, palette::kLeader);
    Muzzle muzzle = AddMuzzle(*model, {0, 1.5f, 0.6f});
    // Child 1: the start marker, hidden at the first pickup.
    engine::SceneObject* marker = world.CreateObject("StartMarker", leader);
    AddShape(*marker, engine::ShapeKind::Plane, {2, 0.01f, 2}, {0.6f, 0.8f, 1, 1});

    auto* body = leader->AddComponent<engine::Rigidbody>();
    auto* hull = leader->AddComponent<engine::BoxCollider>();
    hull->size = {1, 1, 1};
    // Raising the centre by half the height makes the box run from y 0 to y 1, so it stands on the
    // leader's origin instead of reaching below it.
    hull->center = {0, 0.5f, 0};

    auto* shooter = leader->AddComponent<PlayerShootingController>();
    shooter->firePostion = muzzle.point;
    shooter->bulletPrefab = LeaderBulletTemplate();
    shooter->shootPlayerEffect = muzzle.flash;
    shooter->shootPostionEffect = muzzle.smoke;
    shooter->myLight = muzzle.light;
    shooter->animator_ = modelAnimator;
    shooter->spawnPlayer = SpawnUnitTemplate();
    shooter->mechineGun = MechineGunUnitTemplate();
    shooter->laderPlayer = LaderUnitTemplate();
    // Slots come after the model and the marker, which keeps those two at child positions 0 and 1.
    // Raising kSquadSlots means adding positions to kSlotPositions too, since entries without a
    // value are merely default ones.
    for (int i = 0; i < kSquadSlots; ++i) {
        engine::SceneObject* slot = world.CreateObject("Slot" + std::to_string(i), leader);
        slot->transform().SetLocalPosition(kSlotPositions[i]);
        AddShape(*slot, engine::ShapeKind::Plane, {1, 0.01f, 1}, {0.9f, 0.9f, 0.3f, 1});
        slot->SetActive(false);
        // Both lists receive the same object in the same order, so index i in one belongs with
        // index i in the other; keep the two calls together.
        shooter->tiles.emplace_back(slot);
        shooter->playerSpawanPostions.emplace_back(slot);
    }

    leader->AddComponent<PlayerHealthNew>();
    leader->AddComponent<engine::Animator>();
    auto* steering = leader->AddComponent<touch_>();
    steering->speed = kSteeringSpeed;
    steering->variableJoystick = &joystick;
    steering->rb = body;

    // The aim point: enemy shots fly to it; its collider is what they hit.
    engine::SceneObject* aim = world.CreateObject("AimPoint", leader);
    // Height 1.5 matches the leader's muzzle, so enemy shots come in at the height the leader
    // fires from.
    aim->transform().SetLocalPosition({0, 1.5f, 0});
    auto* aimBox = aim->AddComponent<engine::BoxCollider>();
    aimBox->size = {0.8f, 1.0f, 0.8f};
    leader->AddComponent<BulletDetector>()->bulletdetectObj = aim;

    engine::SceneObject* bar = world.CreateObject("HealthBar", leader);
    bar->transform().SetLocalPosition({0, 2.6f, 0});
    bar->AddComponent<PlayerHealthBar>()->foregroundImage = AddBarImage(*bar, {0.2f, 0.9f, 0.3f, 1});
    return leader;
}

}  // namespace content
