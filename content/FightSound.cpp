/*
 * Turns changes in the fight's state into sounds: each frame it compares squad health, enemy
 * health, the gathered count, the unit count and laser timers with the values it last stored, then
 * stores the new ones. Without an EffectVoices it returns before reading anything, so the stored
 * values stay as they were.
 */
#include "content/FightSound.h"

#include "combat/Health.h"
#include "combat/LaderPlayer.h"
#include "combat/PlayerHealthNew.h"
#include "combat/PlayerShootingController.h"
#include "engine/World.h"
#include "screens/EffectVoices.h"

void FightSound::OnFrame() {
    EffectVoices* voices = EffectVoices::instance.get();
    if (!voices) {
        return;
    }
    using Group = EffectVoices::Group;
    if (PlayerHealthNew* squad = PlayerHealthNew::playerhealthInstance.get()) {
        // A stored -1 means no reading yet, so the first one is silent.
        if (squadHealth_ >= 0 && squad->currentHealth < squadHealth_) {
            voices->Play(Group::SquadHit);
        }
        squadHealth_ = squad->currentHealth;
    }
    for (Health* enemy : world().FindObjectsOfType<Health>()) {
        auto [it, fresh] = enemies_.try_emplace(enemy, Seen{enemy, enemy->currentHealth, enemy->isEnemyDie});
        Seen& seen = it->second;
        // Entries are keyed by address. An empty Ref means the former enemy is gone and a new one
        // sits at its address, so tracking restarts silently.
        if (fresh || !seen.enemy) {
            seen = {enemy, enemy->currentHealth, enemy->isEnemyDie};
            continue;
        }
        // Death is tested first, so a fatal shot plays Kill without EnemyHit.
        if (enemy->isEnemyDie && !seen.dead) {
            voices->Play(Group::Kill);
        } else if (enemy->currentHealth < seen.health) {
            voices->Play(Group::EnemyHit);
        }
        seen.health = enemy->currentHealth;
        seen.dead = enemy->isEnemyDie;
    }
    std::erase_if(enemies_, [](const auto& entry) { return !entry.second.enemy; });
    PlayerShootingController* leader = PlayerShootingController::playerShootInstance.get();
    if (!leader) {
        return;
    }
    if (leader->tempvalue > gathered_) {
        voices->Play(Group::Pickup);
    }
    gathered_ = leader->tempvalue;
    const int units = static_cast<int>(leader->spwanPlayerDups.size() + leader->mechinegunDups.size() +
                                       leader->laderPlayerDups.size());
    if (units > units_) {
        voices->Play(Group::Growth);
    }
    units_ = units;
    // A laser gunner's timer drops by its fire interval at each beam.
    for (auto& unit : leader->laderPlayerDups) {
        auto* laser = unit ? unit->GetComponent<LaderPlayer>() : nullptr;
        if (!laser) {
            continue;
        }
        auto [it, fresh] = laserTimers_.try_emplace(laser, laser->timer);
        // A timer going from 0.9 to 0.1 counts as a beam.
        if (!fresh && laser->timer < it->second) {
            voices->Play(Group::LaserShot);
        }
        it->second = laser->timer;
    }
}
