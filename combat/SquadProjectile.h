#pragma once
// Base of the squad's projectiles: they home on the target's position raised by 1, look ahead with a
// ray and damage the enemy Health they meet. The kinds differ in damage, ray direction and log text.

#include <string>

#include "engine/Physics.h"
#include "engine/SceneObject.h"

class SquadProjectile : public engine::Component {
  public:
    float bulletSpeed = 10;
    // The target; the shooter sets it in the step that creates the projectile.
    engine::Ref<engine::SceneObject> targetPostion;

    void OnFirstFrame() override;
    void OnPhysicsStep() override;

    // Deals this kind's damage if `collider`'s object is an enemy; true when it did (and the
    // projectile is then removed).
    bool Strike(engine::Collider& collider);

  protected:
    virtual int Damage() const = 0;
    virtual std::string HitLogPrefix() const = 0;
    virtual engine::Vec3 RayDirection() const = 0;
};
