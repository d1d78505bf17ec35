/*
 * Each physics step homes toward the squad's aim point, then casts a ray from the new position; a
 * hit goes to Strike, which decides whether the projectile ends. The aim point is captured once,
 * on the first frame, from the leader's BulletDetector.
 */
#include "combat/EnemyBullet.h"

#include "combat/BulletDetector.h"
#include "combat/PlayerHealthNew.h"
#include "combat/PlayerShootingController.h"
#include "combat/ProjectileFlight.h"
#include "engine/Log.h"

void EnemyBullet::OnFirstFrame() {
    // A miss does not remove the projectile, so this timed removal bounds its life.
    world().Destroy(&object(), combat::kProjectileLifeSeconds);
    if (PlayerShootingController* leader = PlayerShootingController::playerShootInstance.get()) {
        if (auto* detector = leader->GetComponent<BulletDetector>()) {
            targetPostion = detector->bulletdetectObj;
        }
    }
}

void EnemyBullet::OnPhysicsStep() {
    // The aim point lives as long as the squad; a squad that never existed leaves the shot flying straight
    // on.
    if (engine::SceneObject* aim = targetPostion.get()) {
        transform().SetPosition(combat::HomeStep(transform().position(), aim->transform().position(),
                                                 bulletSpeed, world().time().deltaTime));
    }
    if (auto hit = combat::LookAhead(world(), transform().position(), transform().forward())) {
        Strike(*hit->collider);
    }
}

bool EnemyBullet::Strike(engine::Collider& collider) {
    // The squad's health is looked for on the collider's parent; a collider without a parent
    // counts as scenery.
    engine::SceneObject* parent = collider.object().parent();
    PlayerHealthNew* squad = parent ? parent->GetComponent<PlayerHealthNew>() : nullptr;
    std::string name = combat::ParentName(collider.object());
    if (!squad) {
        engine::Log::Info("enemynottttttttttttttthittttttt" + name);
        return false;
    }
    engine::Log::Info("enemyhittttttt" + name);
    // A fixed cost per hit; the shooter's damageRate is not consulted.
    squad->TakeDamage(3);
    world().Destroy(&object());
    return true;
}
