/*
 * Glides in the physics step, using the offset and leader captured on the first frame; without a
 * leader it stays put.
 */
#include "combat/Camer_Follow.h"

#include "combat/PlayerShootingController.h"
#include "core/GameManager.h"

void Camer_Follow::OnCreate() {
    cameraInstance = this;
}

void Camer_Follow::OnFirstFrame() {
    startOffset = offset;
    if (PlayerShootingController* leader = PlayerShootingController::playerShootInstance.get()) {
        player1 = &leader->object();
    }
}

void Camer_Follow::OnPhysicsStep() {
    GameManager* gm = GameManager::gamMangrInstance_.get();
    if (!gm || !gm->changeCamera) {
        // Offset changes made elsewhere hold only while changeCamera is set.
        offset = startOffset;
    }
    engine::SceneObject* followed = player1.get();
    if (!followed) {
        return;
    }
    // A share of the way per step, deliberately not scaled by the step length.
    float t = engine::Clamp01(smoothSpeed);
    // At smoothSpeed 0.0125 a gap of 8 units closes by 0.1 in one step.
    engine::Vec3 position = transform().position();
    transform().SetPosition(position + (followed->transform().position() + offset - position) * t);
}
