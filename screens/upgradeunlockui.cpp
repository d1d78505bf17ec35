/*
 * Shows one picture out of a list each time the page is enabled, picked by the saved
 * upgradesAvailable count, and handles the page's requests for a rewarded video and for hiding the
 * page.
 */
#include "screens/upgradeunlockui.h"

#include <algorithm>

#include "core/GameEnums.h"
#include "core/UiHandler.h"
#include "engine/World.h"
#include "platform/Prefs.h"
#include "screens/HomeScreen.h"

void upgradeunlockui::OnEnable() {
    SetupFish();
    // With no pictures last is 0, which keeps the clamp range valid; with 4 pictures a saved count
    // of 7 gives index 3.
    const int last = std::max(0, static_cast<int>(fishes.size()) - 1);
    unlocked = std::clamp(world().services().Get<platform::Prefs>().GetInt(GameEnums::upgradesAvailable, 0),
                          0, last);
    SetupFish();
    if (!fishes.empty()) {
        fishes[static_cast<std::size_t>(unlocked)].With([](engine::SceneObject& o) { o.SetActive(true); });
    }
}

void upgradeunlockui::Freeclaim() {
    HomeScreen::RequestRewarded(HomeScreen::kRewardCoins);
}

void upgradeunlockui::closeclaimpage() {
    if (UiHandler* ui = UiHandler::_instance.get()) {
        ui->Upgradeunlock_Page.With([](engine::SceneObject& page) { page.SetActive(false); });
    }
}

void upgradeunlockui::SetupFish() {
    for (auto& fish : fishes) {
        fish.With([](engine::SceneObject& o) { o.SetActive(false); });
    }
}
