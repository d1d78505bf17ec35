/*
 * Each physics step measures the leader's distance, lets the leader fire back, runs the gun's own
 * timer, then engages the three unit lists. Only the gun's own shooting ignores range; the rest
 * needs the leader inside shootRange.
 */
#include "combat/EnemyMechineGun.h"

#include "combat/LaderPlayer.h"
#include "combat/MechineGun.h"
#include "combat/PlayerShootingController.h"
#include "combat/SpawaningPlayer.h"

void EnemyMechineGun::OnCreate() {
    enemyMechinegun_Inctace = this;
}

void EnemyMechineGun::OnFirstFrame() {
    animator_ = GetComponent<engine::Animator>();
}

void EnemyMechineGun::OnPhysicsStep() {
    float d = 0;
    engine::SceneObject* leaderObject = Leader(&d);
    bool inRange = leaderObject && d < shootRange;
    PlayerShootingController* leader =
        leaderObject ? leaderObject->GetComponent<PlayerShootingController>() : nullptr;
    engine::Vec3 leaderPos = leaderObject ? leaderObject->transform().position() : engine::Vec3{};
    if (inRange) {
        leader->BulletAutoFire(&object());
        FaceLeader(leaderPos);
    }
    // Must stay ahead of the range return, or the gun would fall silent out of range.
    FireStep();
    if (!inRange) {
        return;
    }
    EngageUnits<MechineGun>(leader->mechinegunDups, leaderPos);
    if (SpawaningPlayer::spawanplayeInstance) {
        EngageUnits<SpawaningPlayer>(leader->spwanPlayerDups, leaderPos);
    }
    EngageUnits<LaderPlayer>(leader->laderPlayerDups, leaderPos);
}

void EnemyMechineGun::FireStep() {
    // The timer runs on while the squad is down, so a revived squad meets a burst.
    timer += world().time().deltaTime;
    int squad = 0;
    if (!SquadHealth(&squad) || squad < 0 || timer <= gunfireRate) {
        return;
    }
    Launch(2, false);
    // Subtracting keeps the excess: at rate 1 a timer of 3.5 allows shots on three successive
    // short steps, leaving about 0.5.
    timer -= gunfireRate;
}
