/*
 * Keeps the hit points and publishes their fraction to listeners such as the health bar.
 * TakeDamage is the path to death: it lowers the points, announces them, and on the hit that
 * reaches zero or below runs Die, then reports the kill to the GameManager. Die releases the box,
 * the player's steering and the squad's firing poses and effects before it destroys the enemy.
 */
#include "combat/Health.h"
#include "combat/ChildAt.h"

#include "combat/CollectionBoxes.h"
#include "combat/CombatSound.h"
#include "combat/LaderPlayer.h"
#include "combat/MechineGun.h"
#include "combat/PlayerShootingController.h"
#include "combat/SpawaningPlayer.h"
#include "combat/touch_.h"
#include "core/GameManager.h"
#include "core/UiHandler.h"
#include "engine/Effects.h"
#include "engine/Log.h"
#include "engine/Physics.h"

void Health::OnCreate() {
    healthInstance = this;
}

void Health::OnEnable() {
    // Runs on each enabling, so a re-enabled enemy starts at full health.
    currentHealth = startHealth;
}

void Health::OnFirstFrame() {
    GameManager::gamMangrInstance_.With([](GameManager& gm) { gm.EnemyRegistered(); });
    animator_ = GetComponent<engine::Animator>();
}

void Health::Announce() {
    // The casts avoid integer division, which would turn 50 of 100 into 0; startHealth must not be
    // 0.
    OnHealthPctChanged.Invoke(static_cast<float>(currentHealth) / static_cast<float>(startHealth));
}

void Health::ModifHealth(int amount) {
    currentHealth += amount;
    Announce();
}

void Health::TakeDamage(int damageAmount) {
    int before = currentHealth;
    currentHealth -= damageAmount;
    Announce();
    // Death happens once: with 20 left a hit of 30 gives -10 and kills, while the next hit finds
    // before at -10 and returns, so the kill is not counted twice.
    if (before <= 0 || currentHealth > 0) {
        return;
    }
    Die();
    GameManager::gamMangrInstance_.With([](GameManager& gm) {
        if (gm.EnemyKilled()) {
            UiHandler::_instance.With([](UiHandler& ui) { ui.LevelComplete(); });
            combat::PlayEffectClip(8);
        }
    });
}

namespace {

void QuietUnit(engine::Animator* animator, engine::ParticleSystem* a, engine::ParticleSystem* b) {
    if (animator) {
        animator->SetTrigger("idel");
    }
    if (a) {
        a->Stop();
    }
    if (b) {
        b->Stop();
    }
}

}  // namespace

void Health::Die() {
    // Acts only while camint is 1; clearing it keeps a later death from repeating this until it is
    // set again.
    if (GameManager* gm = GameManager::gamMangrInstance_.get(); gm && gm->camint == 1) {
        gm->changeCamera = false;
        engine::Log::Info("camer2222222222");
        gm->camint = 0;
    }
    isEnemyDie = true;
    engine::SceneObject* parent = object().parent();
    CollectionBoxes* box = parent ? parent->GetComponent<CollectionBoxes>() : nullptr;
    if (box) {
        box->enemyKilled = true;
    }
    engine::SceneObject* player = world().FindWithTag("Player");
    if (player) {
        if (auto* steering = player->GetComponent<touch_>()) {
            steering->SetEnabled(true);
        }
    }
    if (animator_) {
        animator_->SetTrigger("Death");
    }
    if (PlayerShootingController* leader = PlayerShootingController::playerShootInstance.get()) {
        // The leader's animator is looked up on its first child, while the units below hold their
        // own reference; a missing model is skipped.
        engine::SceneObject* model = combat::ChildAt(leader->object(), 0);
        QuietUnit(model ? model->GetComponent<engine::Animator>() : nullptr, leader->shootPlayerEffect.get(),
                  leader->shootPostionEffect.get());
        if (leader->myLight) {
            leader->myLight->SetEnabled(false);
        }
    }
    if (SpawaningPlayer* u = SpawaningPlayer::spawanplayeInstance.get()) {
        QuietUnit(u->animator_.get(), u->shootPlayerEffect.get(), u->shootPostionEffect.get());
    }
    if (MechineGun* u = MechineGun::mechineGunInstance.get()) {
        QuietUnit(u->animator_.get(), u->shootPlayerEffect.get(), u->shootPostionEffect.get());
    }
    if (LaderPlayer* u = LaderPlayer::laderplayeInstance.get()) {
        QuietUnit(u->animator_.get(), u->shootPlayerEffect.get(), u->shootPostionEffect.get());
    }
    if (player) {
        if (auto* body = player->GetComponent<engine::Rigidbody>()) {
            body->SetKinematic(false);
        }
    }
    if (box) {
        // Opens the pull in CollectionBoxes, which requires isbox for an EnemyBox.
        box->isbox = true;
    }
    world().Destroy(&object());
    engine::Log::Info("44444444444444444444441");
}
