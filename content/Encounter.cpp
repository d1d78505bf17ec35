#include "content/Encounter.h"

#include "combat/Enemy_Controller.h"
#include "combat/PlayerShootingController.h"
#include "combat/touch_.h"
#include "engine/Physics.h"

void Encounter::OnPhysicsStep() {
    auto* soldier = GetComponent<Enemy_Controller>();
    PlayerShootingController* leader = PlayerShootingController::playerShootInstance.get();
    if (!soldier || !leader) {
        return;
    }
    engine::SceneObject& squad = leader->object();
    if (engine::Distance(transform().position(), squad.transform().position()) >= soldier->shootRange) {
        return;
    }
    // Applied every step in range: when one of two soldiers dies and frees the squad, the other
    // holds it again at the next step.
    if (auto* steering = squad.GetComponent<touch_>(); steering && steering->enabled()) {
        steering->SetEnabled(false);
    }
    if (auto* body = squad.GetComponent<engine::Rigidbody>(); body && !body->isKinematic) {
        body->SetKinematic(true);
    }
}
