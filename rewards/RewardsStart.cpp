/*
 * Forwards each call of the online client to the rewards component that handles it, found through
 * that component's class-wide slot, and keeps no state of its own.
 */
#include "rewards/RewardsStart.h"

#include "rewards/TimeCashOutMnager.h"
#include "rewards/Toast.h"
#include "rewards/ZBDLoginController.h"
#include "rewards/mithdraw.h"

bool RewardsComponentsLink::ZbdLoggedIn() {
    // No controller in the slot counts as not logged in.
    ZBDLoginController* z = ZBDLoginController::instance.get();
    return z && z->LoggedIn;
}

void RewardsComponentsLink::ZbdStartLogin() {
    ZBDLoginController::instance.With([](ZBDLoginController& z) { z.StartLogin(); });
}

void RewardsComponentsLink::CashOutRewardClicked() {
    TimeCashOutMnager::instance.With([](TimeCashOutMnager& t) { t.rewardClicked(); });
}

void RewardsComponentsLink::CashOutServerRemaining(double seconds) {
    TimeCashOutMnager::instance.With([seconds](TimeCashOutMnager& t) { t.SetServerRemaining(seconds); });
}

void RewardsComponentsLink::WalletCheckWalletApp(engine::Component* withdrawalObject) {
    // A null pointer or a component of another type fails the cast, and the request is dropped.
    if (auto* w = dynamic_cast<mithdraw*>(withdrawalObject)) {
        w->CheckWalletApp();
    }
}

void RewardsComponentsLink::ShowToast(const std::string& text, int kind) {
    Toast::Instance.With([&](Toast& t) { t.ShowAndroidToastMessage(text, kind); });
}
