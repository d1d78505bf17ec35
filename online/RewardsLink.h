#pragma once
// What the online client asks of the rewards side (ZEBEDEE login, the cash-out lock, the wallet
// screen, short messages) without depending on it: the rewards library implements RewardsLink and
// the run provides it as a service. This base, which a run without the rewards side provides (tests),
// logs that the service is not available and does nothing.

#include <string>

#include "engine/Component.h"

class RewardsLink {
  public:
    virtual ~RewardsLink() = default;

    // ZBDLoginController.instance.LoggedIn
    virtual bool ZbdLoggedIn();
    // ZBDLoginController.instance.StartLogin()
    virtual void ZbdStartLogin();
    // TimeCashOutMnager.instance.rewardClicked()
    virtual void CashOutRewardClicked();
    // TimeCashOutMnager.instance.SetServerRemaining(seconds): the server's day ends in `seconds`.
    virtual void CashOutServerRemaining(double seconds);
    // withdrawalObject.CheckWalletApp() on the wallet screen's `mithdraw` component.
    virtual void WalletCheckWalletApp(engine::Component* withdrawalObject);
    // Toast.Instance.ShowAndroidToastMessage(text, kind): 0 a strip, 1 a popup.
    virtual void ShowToast(const std::string& text, int kind);
};
