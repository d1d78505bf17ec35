/*
 * Holds the steps both enemy kinds run from their physics step: find the leader, turn to it, read
 * the squad's health and launch. Leader and squad are reached through their class-wide instances,
 * so a lookup may come back empty and callers must check.
 */
#include "combat/EnemyShooter.h"

#include "combat/CombatSound.h"
#include "combat/MuzzleFlash.h"
#include "combat/PlayerHealthNew.h"
#include "combat/PlayerShootingController.h"
#include "core/GameManager.h"

void EnemyShooter::Launch(int clip, bool faceLeader) {
    // Without a firePostion the shot leaves from the enemy's own position and rotation.
    engine::Transform& muzzle = firePostion ? firePostion->transform() : transform();
    engine::SceneObject* shot =
        world().Instantiate(bulletPrefab, muzzle.position(), muzzle.rotation(), GameManager::LevelRoot());
    if (faceLeader) {
        // Turning the shot matters because EnemyBullet casts its ray along its own forward.
        if (engine::SceneObject* leader = Leader(nullptr)) {
            shot->transform().LookAt(leader->transform().position());
        }
    }
    combat::PlayEffectClip(clip);
    animator_.With([](engine::Animator& a) { a.SetTrigger("Shoot"); });
    combat::MuzzleFlash(enemyShootEffect, onenEmyShootEffect, pointlight);
}

engine::SceneObject* EnemyShooter::Leader(float* distance) const {
    PlayerShootingController* leader = PlayerShootingController::playerShootInstance.get();
    if (!leader) {
        return nullptr;
    }
    if (distance) {
        *distance = engine::Distance(transform().position(), leader->transform().position());
    }
    return &leader->object();
}

void EnemyShooter::FaceLeader(engine::Vec3 leaderPos) {
    transform().LookAt(leaderPos);
}

// *health is written only when true is returned.
bool EnemyShooter::SquadHealth(int* health) {
    PlayerHealthNew* squad = PlayerHealthNew::playerhealthInstance.get();
    if (!squad) {
        return false;
    }
    *health = squad->currentHealth;
    return true;
}
