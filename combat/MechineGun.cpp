#include "combat/MechineGun.h"

#include "engine/SceneObject.h"

void MechineGun::TurnToward(engine::Vec3 target) {
    if (engine::SceneObject* turret = object().Child(0)) {
        turret->transform().LookAt(target);
    }
}
