#include "combat/SpawaningPlayer.h"

#include "combat/ChildAt.h"
#include "engine/SceneObject.h"

void SpawaningPlayer::TurnToward(engine::Vec3 target) {
    transform().LookAt(target);
    // The yellow gunner variant aims its weapon as well.
    if (object().CompareTag("MechineGunYellow")) {
        if (engine::SceneObject* gun = combat::ChildAt(object(), 0)) {
            gun->transform().LookAt(target);
        }
    }
}
