#pragma once
// The the squad leader's projectile: 5 damage, looks ahead along its own forward.

#include "combat/SquadProjectile.h"

class Bullet : public SquadProjectile {
  protected:
    int Damage() const override;
    std::string HitLogPrefix() const override { return "playerhittttttt"; }
    engine::Vec3 RayDirection() const override { return transform().forward(); }
};
