#include "rewards/RewardsStart.h"

#include "online/RewardsLink.h"
#include "rewards/RewardsSettings.h"
#include "rewards/TimeCashOutMnager.h"
#include "rewards/Toast.h"
#include "rewards/ZBDLoginController.h"
#include "rewards/mithdraw.h"

namespace {

class Link final : public RewardsLink {
  public:
    bool ZbdLoggedIn() override {
        ZBDLoginController* z = ZBDLoginController::instance.get();
        return z && z->LoggedIn;
    }
    void ZbdStartLogin() override {
        ZBDLoginController::instance.With([](ZBDLoginController& z) { z.StartLogin(); });
    }
    void CashOutRewardClicked() override {
        TimeCashOutMnager::instance.With([](TimeCashOutMnager& t) { t.rewardClicked(); });
    }
    void CashOutServerRemaining(double seconds) override {
        TimeCashOutMnager::instance.With([seconds](TimeCashOutMnager& t) { t.SetServerRemaining(seconds); });
    }
    void WalletCheckWalletApp(engine::Component* withdrawalObject) override {
        if (auto* w = dynamic_cast<mithdraw*>(withdrawalObject)) {
            w->CheckWalletApp();
        }
    }
    void ShowToast(const std::string& text, int kind) override {
        Toast::Instance.With([&](Toast& t) { t.ShowAndroidToastMessage(text, kind); });
    }
};

Link registered;

}  // namespace

bool StartRewards(const platform::Settings& settings, const std::string& backendAddress, std::string* error) {
    std::optional<RewardsSettings> resolved = ResolveRewardsSettings(settings, backendAddress, error);
    if (!resolved) {
        return false;
    }
    RewardsSettings::SetCurrent(*resolved);
    RewardsLink::Register(&registered);
    return true;
}

void StopRewards() {
    RewardsLink::Register(nullptr);
}
