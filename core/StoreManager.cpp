#include "core/StoreManager.h"

#include <limits>

#include "core/GameEnums.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Prefs.h"

namespace {

// The stored balance never goes below 0, and a large credit stops at the largest balance
// instead of wrapping into a negative one (which would then be clamped to 0 and lose every coin).
int32_t ClampBalance(int64_t balance) {
    if (balance < 0) {
        return 0;
    }
    if (balance > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(balance);
}

void Store(const engine::World& world, int32_t balance) {
    StoreManager::totalCoins = balance;
    world.services().Get<platform::Prefs>().SetInt(GameEnums::totalCoins, balance);
    if (StoreManager::coinsUpdatedEvent.HasSubscribers()) {
        StoreManager::coinsUpdatedEvent.Invoke();
    }
}

}  // namespace

int32_t StoreManager::GetCoins(const engine::World& world) {
    totalCoins = world.services().Get<platform::Prefs>().GetInt(GameEnums::totalCoins, totalCoins);
    return totalCoins;
}

void StoreManager::AddCoins(const engine::World& world, int32_t _coins, bool /*toastEnable*/) {
    GetCoins(world);
    Store(world, ClampBalance(static_cast<int64_t>(totalCoins) + _coins));
    engine::Log::Error("-->> AddCoins " + std::to_string(_coins));
}

void StoreManager::DeductCoins(const engine::World& world, int32_t coins) {
    // Deliberately no re-read: the caller has just read the balance to check it suffices.
    Store(world, ClampBalance(static_cast<int64_t>(totalCoins) - coins));
}
