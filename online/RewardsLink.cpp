/*
 * Default answers for a run without the rewards side: each call logs a warning naming the request
 * and changes nothing else, and the login query returns false, so callers take the player as not
 * logged in.
 */
#include "online/RewardsLink.h"

#include "engine/Log.h"

namespace {

void NotAvailable(const std::string& what) {
    engine::Log::Warning(what + ": the rewards service is not available");
}

}  // namespace

bool RewardsLink::ZbdLoggedIn() {
    NotAvailable("ZBDLoginController.LoggedIn");
    return false;
}

void RewardsLink::ZbdStartLogin() {
    NotAvailable("ZBDLoginController.StartLogin");
}

void RewardsLink::CashOutRewardClicked() {
    NotAvailable("TimeCashOutMnager.rewardClicked");
}

void RewardsLink::CashOutServerRemaining(double) {
    NotAvailable("TimeCashOutMnager.SetServerRemaining");
}

void RewardsLink::WalletCheckWalletApp(engine::Component*) {
    NotAvailable("mithdraw.CheckWalletApp");
}

void RewardsLink::ShowToast(const std::string& text, int kind) {
    NotAvailable("Toast (" + std::to_string(kind) + ") \"" + text + "\"");
}
