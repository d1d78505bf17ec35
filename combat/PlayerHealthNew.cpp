/*
 * Keeps the squad's health count and announces the changes made by its own methods as a fraction
 * of the start value. The hit that empties the pool fails the level at once, then runs PlayerDie
 * two seconds later for the sound and a second LevelFail call.
 */
#include "combat/PlayerHealthNew.h"
#include "combat/ChildAt.h"

#include "combat/CombatSound.h"
#include "core/GameManager.h"
#include "core/UiHandler.h"
#include "engine/Log.h"

void PlayerHealthNew::OnCreate() {
    playerhealthInstance = this;
    // The name must match the one TakeDamage passes to Invoke.
    RegisterInvokable("PlayerDie", &PlayerHealthNew::PlayerDie);
}

void PlayerHealthNew::OnEnable() {
    currentHealth = startHealth;
}

void PlayerHealthNew::OnFirstFrame() {
    animator_ = GetComponent<engine::Animator>();
}

void PlayerHealthNew::Announce() {
    // Without the casts, integer division would give 0 for a partly filled pool.
    OnHealthPctChanged.Invoke(static_cast<float>(currentHealth) / static_cast<float>(startHealth));
}

void PlayerHealthNew::ModifHealth(int amount) {
    currentHealth += amount;
    Announce();
}

void PlayerHealthNew::TakeDamage(int /*damageAmount*/) {
    int before = currentHealth;
    currentHealth -= kHitDamage;
    Announce();
    // Only the hit that takes the pool from above zero to zero or below goes on. From 100, the
    // 34th hit takes 1 to -2 and fails the level; a 35th stops here.
    if (before <= 0 || currentHealth > 0) {
        return;
    }
    GameManager::gamMangrInstance_.With([](GameManager& gm) { gm.isLevelfail = true; });
    if (engine::SceneObject* model = combat::ChildAt(object(), 0)) {
        if (auto* animator = model->GetComponent<engine::Animator>()) {
            animator->SetTrigger("Death");
        }
    }
    UiHandler::_instance.With([](UiHandler& ui) { ui.LevelFail(); });
    Invoke("PlayerDie", 2.0f);
}

void PlayerHealthNew::PlayerDie() {
    combat::PlayEffectClip(9);
    UiHandler::_instance.With([](UiHandler& ui) { ui.LevelFail(); });
    engine::Log::Info("playerdied..........");
}
