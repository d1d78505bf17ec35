#pragma once
// The squad: the leader object named and tagged "Player" with its model, marker, aim point, bar and
// formation slots, and the three unit kinds it gains from boxes.

#include "engine/Joystick.h"
#include "engine/World.h"

namespace content {

// Formation slots of the leader.
inline constexpr int kSquadSlots = 12;

// Unit settings the level content chooses.
inline constexpr int kSpawnUnitDamage = 3;
inline constexpr int kMechineGunUnitDamage = 4;
inline constexpr int kLaderUnitDamage = 3;
inline constexpr float kSteeringSpeed = 8;

engine::Template SpawnUnitTemplate();
engine::Template MechineGunUnitTemplate();
engine::Template LaderUnitTemplate();

// Creates the leader at the origin, steered by `joystick`.
engine::SceneObject* CreateLeader(engine::World& world, engine::Joystick& joystick);

}  // namespace content
