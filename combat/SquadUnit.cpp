/*
 * Adds up time over repeated BulletAutoFire calls and shoots when it exceeds gunfireRate. A shot
 * creates the projectile, plays the effects, sets the target and then turns the unit, with
 * ShotClip and TurnToward supplying what differs between kinds.
 */
#include "combat/SquadUnit.h"

#include "combat/CombatSound.h"
#include "combat/Health.h"
#include "combat/MuzzleFlash.h"
#include "combat/SquadProjectile.h"
#include "core/GameManager.h"
#include "engine/Log.h"

void SquadUnit::OnFirstFrame() {
    animator_ = GetComponent<engine::Animator>();
    animator_.With([](engine::Animator& a) { a.SetTrigger("idel"); });
}

void SquadUnit::BulletAutoFire(engine::SceneObject* enemy) {
    // Units keep firing whatever the squad's health: only the leader checks it.
    if (!enemy) {
        animator_.With([](engine::Animator& a) { a.SetTrigger("idel"); });
        engine::Log::Info("ebeny killed............");
        return;
    }
    timer += world().time().deltaTime;
    // The interval must be exceeded, not just reached: at a rate of 1 with steps of 0.25, the
    // fifth call fires and 0.25 is carried over.
    if (timer <= gunfireRate) {
        return;
    }
    engine::Vec3 muzzle = firePostion ? firePostion->transform().position() : transform().position();
    engine::SceneObject* shot =
        world().Instantiate(bulletPrefab, muzzle, engine::Quat::Identity(), GameManager::LevelRoot());
    animator_.With([](engine::Animator& a) { a.SetTrigger("Shoot"); });
    if (int clip = ShotClip(); clip >= 0) {
        combat::PlayEffectClip(clip);
    }
    combat::MuzzleFlash(shootPlayerEffect, shootPostionEffect, myLight);
    if (auto* projectile = shot->GetComponent<SquadProjectile>()) {
        // Must be set before the projectile's first physics step, which removes one that has no
        // target.
        projectile->targetPostion = enemy;
    }
    // The muzzle position was read before this turn, so the current shot starts from the old pose.
    TurnToward(enemy->transform().position());
    if (enemy->GetComponent<Health>()) {
        timer -= gunfireRate;
    }
}
