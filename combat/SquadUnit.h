#pragma once
// Shared fire step of the three squad unit kinds. A kind chooses its shot sound and what turns
// toward the target; its projectile template carries the kind's projectile class.

#include "engine/Animator.h"
#include "engine/Effects.h"
#include "engine/World.h"

class SquadUnit : public engine::Component {
  public:
    float gunfireRate = 1;
    int damageRate = 1;
    float timer = 0;
    engine::Ref<engine::SceneObject> firePostion;
    engine::Template bulletPrefab;
    engine::Ref<engine::ParticleSystem> shootPlayerEffect, shootPostionEffect;
    engine::Ref<engine::Animator> animator_;
    engine::Ref<engine::Light> myLight;

    void OnFirstFrame() override;

    // One step of automatic fire at `enemy` (null: the enemy is gone).
    void BulletAutoFire(engine::SceneObject* enemy);

  protected:
    // Effect clip of a shot, or -1 for none.
    virtual int ShotClip() const = 0;
    virtual void TurnToward(engine::Vec3 target) = 0;
};
