#pragma once
// The enemies' projectile: homes on the squad's aim point and damages the squad when its look-ahead
// ray meets a collider whose parent holds the squad's health. Scenery does not stop it.

#include "engine/Physics.h"
#include "engine/SceneObject.h"

class EnemyBullet : public engine::Component {
  public:
    float bulletSpeed = 10;
    // The aim point on the squad, taken at the first frame.
    engine::Ref<engine::SceneObject> targetPostion;

    void OnFirstFrame() override;
    void OnPhysicsStep() override;

    // Handles a collider met by the ray; true when it was the squad (the projectile is then removed).
    bool Strike(engine::Collider& collider);
};
