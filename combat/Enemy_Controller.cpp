/*
 * Marks its box occupied on the first frame, then holds still until the leader is closer than
 * shootRange. In range, one physics step lets the leader fire, turns to it, runs the soldier's own
 * shot timer and finally engages the squad's units.
 */
#include "combat/Enemy_Controller.h"

#include "combat/CollectionBoxes.h"
#include "combat/LaderPlayer.h"
#include "combat/MechineGun.h"
#include "combat/PlayerShootingController.h"
#include "combat/SpawaningPlayer.h"

void Enemy_Controller::OnCreate() {
    enemyController_Inctace = this;
}

void Enemy_Controller::OnFirstFrame() {
    if (engine::SceneObject* parent = object().parent()) {
        if (auto* box = parent->GetComponent<CollectionBoxes>()) {
            // Health::Die sets this back to true when the soldier dies.
            box->enemyKilled = false;
        }
    }
    animator_ = GetComponent<engine::Animator>();
}

void Enemy_Controller::OnPhysicsStep() {
    float d = 0;
    engine::SceneObject* leaderObject = Leader(&d);
    if (!leaderObject || d >= shootRange) {
        return;
    }
    auto* leader = leaderObject->GetComponent<PlayerShootingController>();
    engine::Vec3 leaderPos = leaderObject->transform().position();
    leader->BulletAutoFire(&object());
    FaceLeader(leaderPos);
    FireStep();
    EngageUnits<SpawaningPlayer>(leader->spwanPlayerDups, leaderPos);
    EngageUnits<MechineGun>(leader->mechinegunDups, leaderPos);
    EngageUnits<LaderPlayer>(leader->laderPlayerDups, leaderPos);
}

void Enemy_Controller::FireStep() {
    int squad = 0;
    if (!SquadHealth(&squad) || squad < 0) {
        return;
    }
    // Counted only in range and while the squad's health is not negative, so waiting stores up no
    // burst.
    timer += world().time().deltaTime;
    if (timer <= gunfireRate) {
        return;
    }
    Launch(3, true);
    timer -= gunfireRate;
}
