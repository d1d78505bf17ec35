#pragma once
// A decorative turret: tracks an "Enemy" object inside its trigger sphere, spins its barrel and
// flashes while it has one. It deals no damage.

#include "engine/Effects.h"
#include "engine/Physics.h"

class GatlingGun : public engine::Component {
  public:
    engine::Ref<engine::SceneObject> go_target;
    engine::Ref<engine::SceneObject> go_baseRotation, go_GunBody, go_barrel;
    float barrelRotationSpeed = 720;
    float currentRotationSpeed = 0;
    float firingRange = 10;
    engine::Ref<engine::ParticleSystem> muzzelFlash;
    bool canFire = false;

    void OnFirstFrame() override;
    void OnFrame() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
};
