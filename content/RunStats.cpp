#include "content/RunStats.h"

#include <algorithm>

#include "combat/PlayerHealthNew.h"
#include "combat/PlayerShootingController.h"
#include "core/GameManager.h"
#include "core/StoreManager.h"

namespace content {

RunStats::~RunStats() {
    if (PlayerHealthNew* squad = watched_.get()) {
        squad->OnHealthPctChanged.RemoveById(subscription_);
    }
}

void RunStats::Start() {
    if (PlayerHealthNew* squad = watched_.get()) {
        squad->OnHealthPctChanged.RemoveById(subscription_);
    }
    watched_ = nullptr;
    hits_ = 0;
    health_ = 0;
    enemiesAlive_ = 0;
    figures_ = {};
    coinsAtStart_ = StoreManager::GetCoins(world_);
}

void RunStats::Observe() {
    PlayerHealthNew* squad = PlayerHealthNew::playerhealthInstance.get();
    if (squad && !watched_) {
        watched_ = squad;
        // Every announcement of the squad's health is a hit: box bonuses are written without one.
        subscription_ = squad->OnHealthPctChanged.Add([this](float) { ++hits_; });
    }
    if (squad) {
        health_ = squad->currentHealth;
    }
    if (PlayerShootingController* leader = PlayerShootingController::playerShootInstance.get()) {
        const auto units =
            leader->spwanPlayerDups.size() + leader->mechinegunDups.size() + leader->laderPlayerDups.size();
        figures_.units = std::max(figures_.units, static_cast<int>(units));
        figures_.boxesCollected = leader->tempvalue;
    }
    if (GameManager* gm = GameManager::gamMangrInstance_.get()) {
        // Enemies only register at the start; every later drop of the count is a death.
        figures_.enemiesKilled += std::max(0, enemiesAlive_ - gm->killedEnemys);
        enemiesAlive_ = gm->killedEnemys;
    }
    figures_.coins = StoreManager::GetCoins(world_) - coinsAtStart_;
}

RunFigures RunStats::Figures() const {
    RunFigures f = figures_;
    f.damageTaken = hits_ * PlayerHealthNew::kHitDamage;
    // Whatever the squad had is what it has now plus what it lost.
    const int pool = health_ + f.damageTaken;
    f.healthLeft = pool > 0 ? std::clamp(static_cast<double>(health_) / pool, 0.0, 1.0) : 0.0;
    return f;
}

}  // namespace content
