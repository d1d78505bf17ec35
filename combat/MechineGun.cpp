/*
 * Aims by turning the object's first child alone; without a child, nothing turns.
 */
#include "combat/MechineGun.h"

#include "combat/ChildAt.h"
#include "engine/SceneObject.h"

void MechineGun::TurnToward(engine::Vec3 target) {
    if (engine::SceneObject* turret = combat::ChildAt(object(), 0)) {
        turret->transform().LookAt(target);
    }
}
