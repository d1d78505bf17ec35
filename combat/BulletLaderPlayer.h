/*
 * Overrides three SquadProjectile hooks; the ray direction is a constant, unaffected by how the
 * projectile is turned.
 */
#pragma once
// The projectile of the LaderPlayer units.

#include "combat/SquadProjectile.h"

class BulletLaderPlayer : public SquadProjectile {
  protected:
    int Damage() const override;
    std::string HitLogPrefix() const override { return "Spawanplayerhittttttt"; }
    engine::Vec3 RayDirection() const override { return engine::Vec3::Forward(); }
};
