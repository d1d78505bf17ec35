/*
 * Keeps the menu's profile texts current by polling preferences and the game controller. Enabling
 * the component schedules two repeating calls: the name poll cancels itself once a name is stored,
 * while the balances go on refreshing. The header's tournament timer button follows along, shown
 * when the name is found and hidden on disable.
 */
#include "online/MainMenuLeaderboard.h"

#include <cstdio>

#include "engine/World.h"
#include "online/PlayfabGameController.h"
#include "online/fetchBalance.h"
#include "platform/Device.h"
#include "platform/Prefs.h"

void MainMenuLeaderboard::OnCreate() {
    // Repeating calls are looked up by name, so both are registered here, before OnEnable
    // schedules them.
    RegisterInvokable("CheckName", &MainMenuLeaderboard::CheckName);
    RegisterInvokable("UpdateSatsPlumo", &MainMenuLeaderboard::UpdateSatsPlumo);
}

void MainMenuLeaderboard::OnEnable() {
    InvokeRepeating("CheckName", 0.5f, 0.1f);
    InvokeRepeating("UpdateSatsPlumo", 0.25f, 1.0f);
}

void MainMenuLeaderboard::OnDisable() {
    if (PlayfabGameController::Instance) {
        if (fetchBalance* header = fetchBalance::instance.get()) {
            header->LeaderboardTimerBtn.With([](engine::SceneObject& b) { b.SetActive(false); });
        }
    }
}

void MainMenuLeaderboard::CheckName() {
    const std::string name = world().services().Get<platform::Prefs>().GetString("DisplayName");
    if (name.empty()) {
        // No name yet: the repeating call stays scheduled and tries again a tenth of a second
        // later.
        return;
    }
    userProfileName.With([&](engine::Text& t) { t.SetText(name); });
    CancelInvoke("CheckName");
    if (fetchBalance* header = fetchBalance::instance.get()) {
        header->LeaderboardTimerBtn.With([](engine::SceneObject& b) { b.SetActive(true); });
    }
}

void MainMenuLeaderboard::UpdateSatsPlumo() {
    // The general number format: up to seven significant digits (12.5, 12.75).
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7g plumo",
                  static_cast<double>(world().services().Get<platform::Prefs>().GetFloat("plumo")));
    txt_plumo.With([&](engine::Text& t) { t.SetText(buf); });
    // Without a controller the balance is shown as 0 sats.
    const int32_t sats = PlayfabGameController::Instance ? PlayfabGameController::Instance->Totalsats : 0;
    txt_sats.With([&](engine::Text& t) { t.SetText(std::to_string(sats) + " sats"); });
}

void MainMenuLeaderboard::OpenTournament() {
    fetchBalance::TutorialGate(world());
}

void MainMenuLeaderboard::OpenURL(const std::string& url) {
    platform::OpenUrl(url);
}
