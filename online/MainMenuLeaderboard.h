#pragma once
// The main menu's profile strip: the player's name once known, both balances once a second, and
// the tournament button.

#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Widgets.h"

class MainMenuLeaderboard : public engine::Component {
  public:
    engine::Ref<engine::Text> userProfileName;
    engine::Ref<engine::Text> txt_plumo;
    engine::Ref<engine::Text> txt_sats;

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

    void OpenTournament();
    void OpenURL(const std::string& url);
    void OpenConversion() {}
    void OpenWithdrawal() {}
    void OpenShareEarn() {}
    void OpenInviteEarn() {}
    void OpenWheel() {}
    void CheckName();
    void UpdateSatsPlumo();
};
