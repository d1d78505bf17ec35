#pragma once
// The upgrade page: nine upgrade cards with a preview, bought with coins or unlocked at once by a
// video card, and a free-coins button paying 1000, 2000, 3000. Owned flags live under "vehicleBought".

#include <array>
#include <deque>
#include <vector>

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Effects.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"

class UpgradeHandler : public engine::Component {
  public:
    static inline engine::Ref<UpgradeHandler> Instance;
    PEBBLE_CLASS_SLOT(Instance);
    static inline std::vector<bool> unlocked;
    PEBBLE_CLASS_SLOT(unlocked);
    static inline int32_t selectUpgrade = 0;
    PEBBLE_CLASS_SLOT(selectUpgrade);
    static inline int32_t totalUpgrades = 9;
    PEBBLE_CLASS_SLOT(totalUpgrades);

    std::array<int32_t, 13> prices{0,     2000,  3000,  5000,  6000,  8000, 10000,
                                   12000, 13000, 15000, 18000, 20000, 25000};
    engine::Ref<engine::ParticleSystem> unlockEffect;
    // One card per upgrade: a child "UpgradePrice" with a text below it, maybe a child "VideoBtn".
    std::vector<engine::Ref<engine::SceneObject>> upgrades;
    engine::Ref<engine::Text> BuyPriceTxt;
    engine::Ref<engine::SceneObject> selectBtn;
    engine::Ref<engine::SceneObject> UpgradePreview;
    engine::Ref<engine::SceneObject> coinRef;
    engine::Ref<engine::SceneObject> destinatioPoint;
    engine::Ref<engine::Text> videoRewardCoinsTxt;
    int32_t reward = 1000;

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

    // Reads the owned flags, forces upgrade 0 owned, writes them back and keeps them in `unlocked`.
    static std::vector<bool> GetUnlockedFishes(const engine::World& world);
    // Whether `flags` marks upgrade `i` owned; a flag the list does not have reads as not owned.
    static bool IsOwned(const std::vector<bool>& flags, int i);
    static void UnlockAll(const engine::World& world);

    void Selectupgrade(engine::SceneObject& card);
    void BuyUpgrade(int type);
    engine::Routine Unlock(int i, float delay);
    void WatchToUnlock(int i);
    void UnlockCar(int i);
    void WatchToAddCoins(engine::Button& button);
    void AddCoinsFromVideo();
    void call_ingameui();

  private:
    static std::vector<bool> ReadFlags(const engine::World& world);
    static void SetOwned(std::vector<bool>& flags, int i);
    void ShowSelectButton();
    void SetPriceText(int card, const std::string& text);
    void CollectCoinAnimation();
    engine::Routine AddCoins();
    void PayFreeCoins();

    // Free-coins presses whose payment is still waiting, each with the amount it was promised.
    std::deque<int32_t> unpaidFree_;
};
