/*
 * Gives SquadProjectile its damage, log prefix and ray direction, which is constant and ignores
 * the projectile's rotation.
 */
#pragma once
// The projectile of the MechineGun units.

#include "combat/SquadProjectile.h"

class BulletMechineGun : public SquadProjectile {
  protected:
    int Damage() const override;
    std::string HitLogPrefix() const override { return "Spawanplayerhittttttt"; }
    engine::Vec3 RayDirection() const override { return engine::Vec3::Forward(); }
};
