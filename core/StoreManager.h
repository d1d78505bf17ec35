#pragma once
// The coin store: the player's coin balance under "totalCoins", the only way to change it, and
// the event that tells coin displays to refresh. All members are class-wide.

#include <cstdint>

#include "engine/ClassSlot.h"
#include "engine/Event.h"

namespace engine {
class World;
}

using CoinsUpdateStatus = engine::Event<>;

class StoreManager {
  public:
    // In-memory copy of the balance; 0 at start, refreshed from the stored value by GetCoins.
    static inline int32_t totalCoins = 0;
    PEBBLE_CLASS_SLOT(totalCoins);
    static inline CoinsUpdateStatus coinsUpdatedEvent;
    PEBBLE_CLASS_SLOT(coinsUpdatedEvent);

    // The balance is kept in the stored settings of `world`'s run.
    static int32_t GetCoins(const engine::World& world);
    // Adds `_coins` (may be negative). `toastEnable` has no effect inside the store.
    static void AddCoins(const engine::World& world, int32_t _coins, bool toastEnable);
    // Takes `coins`; the caller checked GetCoins() in the same frame.
    static void DeductCoins(const engine::World& world, int32_t coins);
};
