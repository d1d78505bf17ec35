/*
 * Aims the unit by turning its whole object to face the target.
 */
#include "combat/LaderPlayer.h"

#include "engine/SceneObject.h"

void LaderPlayer::TurnToward(engine::Vec3 target) {
    transform().LookAt(target);
}
