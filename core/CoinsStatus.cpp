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
    // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on "+" + std::string.
    std::string shown = "+";
    shown += std::to_string(StoreManager::GetCoins(world()));
    txt.With([&](engine::Text& t) { t.SetText(shown); });
}
