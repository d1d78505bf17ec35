/*
 * Handles the in-level display: the level number, the first-level help and the buttons leading
 * elsewhere. OnFirstFrame fills the label from the stored level; the button handlers then switch
 * pages through UiHandler, restart through GameManager or ask HomeScreen for a rewarded skip.
 */
#include "screens/ingameui.h"

#include "core/GameManager.h"
#include "core/UiHandler.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Prefs.h"
#include "screens/HomeScreen.h"

void ingameui::OnFirstFrame() {
    const int level = world().services().Get<platform::Prefs>().GetInt("Levels", 0);
    // Stored levels count from zero: 0 reads "Level: 1" and also opens the help panel, while 4
    // reads "Level: 5".
    Levelnum.With([&](engine::Text& t) { t.SetText("Level: " + std::to_string(level + 1)); });
    if (level == 0) {
        helpPanel.With([](engine::SceneObject& panel) { panel.SetActive(true); });
    }
}

void ingameui::call_settings() {
    engine::Log::Info("call_settings");
    if (UiHandler* ui = UiHandler::_instance.get()) {
        ui->Settings_Page.With([](engine::SceneObject& page) { page.SetActive(true); });
    }
}

void ingameui::call_reset() {
    engine::Log::Info("call_reset");
    if (GameManager* gm = GameManager::gamMangrInstance_.get()) {
        gm->Restart();
    }
}

void ingameui::call_skiplvl() {
    HomeScreen::RequestRewarded(HomeScreen::kRewardSkipLevel);
    engine::Log::Info("call_skiplvl");
}

void ingameui::call_upgrade() {
    engine::Log::Info("call_upgrade");
    if (UiHandler* ui = UiHandler::_instance.get()) {
        // The upgrade page takes the place of the in-game page; UpgradeHandler::call_ingameui
        // swaps them back.
        ui->InagmeUI_Page.With([](engine::SceneObject& page) { page.SetActive(false); });
        ui->Upgrade_Page.With([](engine::SceneObject& page) { page.SetActive(true); });
    }
}

void ingameui::CloseButton() {
    // Closing the popup also moves the game on through UiHandler::Next, so this is more than a
    // dismiss button.
    popUp.With([](engine::SceneObject& p) { p.SetActive(false); });
    if (UiHandler* ui = UiHandler::_instance.get()) {
        ui->Next();
    }
}
