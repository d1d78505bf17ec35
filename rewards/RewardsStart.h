#pragma once
// What the rewards side gives a run of the game: the link the online client calls into, answered
// by the rewards' components. The run's set-up provides it to its world as the RewardsLink.

#include <string>

#include "online/RewardsLink.h"

class RewardsComponentsLink final : public RewardsLink {
  public:
    bool ZbdLoggedIn() override;
    void ZbdStartLogin() override;
    void CashOutRewardClicked() override;
    void CashOutServerRemaining(double seconds) override;
    void WalletCheckWalletApp(engine::Component* withdrawalObject) override;
    void ShowToast(const std::string& text, int kind) override;
};
