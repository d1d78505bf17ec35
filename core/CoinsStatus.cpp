#include "core/CoinsStatus.h"

#include "core/StoreManager.h"
#include "engine/SceneObject.h"

void CoinsStatus::OnEnable() {
    // A fresh subscription at every enabling: enabling twice without Disable means two calls per event.
    StoreManager::coinsUpdatedEvent.Add(this, &CoinsStatus::updateCoins);
    if (!txt) {
        txt = object().GetComponentInChildren<engine::Text>(true);
    }
    Show();
}

void CoinsStatus::updateCoins() {
    if (txt) {
        Show();
    }
}

void CoinsStatus::Disable() {
    StoreManager::coinsUpdatedEvent.Remove(this, &CoinsStatus::updateCoins);
}

void CoinsStatus::Show() {
    int32_t coins = StoreManager::GetCoins();
    txt.With([&](engine::Text& t) { t.SetText("+" + std::to_string(coins)); });
}
