/*
 * The trigger callbacks choose the target and set canFire; OnFrame reads both to aim, spin and
 * flash, or to wind down. The first frame sizes the trigger sphere to firingRange, so the collider
 * decides what is in reach.
 */
#include "combat/GatlingGun.h"

#include "engine/SceneObject.h"

void GatlingGun::OnFirstFrame() {
    if (auto* sphere = GetComponent<engine::SphereCollider>()) {
        sphere->radius = firingRange;
    }
}

void GatlingGun::OnTriggerEnter(engine::Collider& other) {
    if (other.object().CompareTag("Enemy")) {
        go_target = &other.object();
        canFire = true;
    }
}

void GatlingGun::OnTriggerExit(engine::Collider& other) {
    if (other.object().CompareTag("Enemy")) {
        canFire = false;
    }
}

void GatlingGun::OnFrame() {
    float dt = world().time().deltaTime;
    go_barrel.With([&](engine::SceneObject& barrel) {
        barrel.transform().Rotate(engine::Vec3::Forward(), currentRotationSpeed * dt);
    });
    engine::SceneObject* target = go_target.get();
    // canFire can outlast a destroyed target, so the reference is checked as well.
    if (canFire && target) {
        currentRotationSpeed = barrelRotationSpeed;
        engine::Vec3 aim = target->transform().position();
        if (go_baseRotation) {
            // Aiming at the turret's own height keeps the base level; only the gun body tilts.
            go_baseRotation->transform().LookAt({aim.x, transform().position().y, aim.z});
        }
        if (go_GunBody) {
            go_GunBody->transform().LookAt(aim);
        }
        if (muzzelFlash && !muzzelFlash->isPlaying()) {
            muzzelFlash->Play();
        }
        return;
    }
    // With dt 0.02 the speed loses a fifth per frame, 720 to 576; from dt 0.1 it drops to 0 at
    // once.
    currentRotationSpeed = engine::LerpF(currentRotationSpeed, 0.0f, engine::Clamp01(dt * 10.0f));
    if (muzzelFlash && muzzelFlash->isPlaying()) {
        muzzelFlash->Stop();
    }
}
