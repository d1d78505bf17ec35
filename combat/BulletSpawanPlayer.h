/*
 * Customises SquadProjectile through three overrides; rotating the projectile leaves its ray
 * direction unchanged, as that is constant.
 */
#pragma once
// The projectile of the SpawaningPlayer units.

#include "combat/SquadProjectile.h"

class BulletSpawanPlayer : public SquadProjectile {
  protected:
    int Damage() const override;
    std::string HitLogPrefix() const override { return "Spawanplayerhittttttt"; }
    engine::Vec3 RayDirection() const override { return engine::Vec3::Forward(); }
};
