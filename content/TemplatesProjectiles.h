#pragma once
// Templates of the five projectile kinds.

#include "engine/World.h"

namespace content {

engine::Template LeaderBulletTemplate();
engine::Template SpawnUnitBulletTemplate();
engine::Template MechineGunBulletTemplate();
engine::Template LaderBulletTemplate();
engine::Template EnemyBulletTemplate();

}  // namespace content
