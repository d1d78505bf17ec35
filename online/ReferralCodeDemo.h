#pragma once
// The player's referral code (the backend account id), the referral badge check and the redeem of
// a friend's code. It sits on the backend controller's object; the sign-in calls OnLoginCallback.

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "platform/BackendClient.h"

class ReferralCodeDemo : public engine::Component {
  public:
    engine::Ref<engine::Button> redeem;
    engine::Ref<engine::SceneObject> redeemedReferralPanel;
    // The confirmation's line: the server's own words (what is paid, and when).
    engine::Ref<engine::Text> redeemedMessage;
    engine::Ref<engine::InputField> inputReferralCode;
    engine::Ref<engine::Text> myReferralCode;
    engine::Ref<engine::SceneObject> redeemGroup;
    std::string referralCode;
    std::string badgeName = "referralBadge";
    std::vector<platform::InventoryItem> inventory;
    bool wasReferralBageFound = false;
    engine::Ref<engine::Text> errorMsg;

    void OnFirstFrame() override;

    void OnRedeemClicked();
    void RedeemReferralCode();
    void CopyToClipBoard();
    void OnLoginCallback(const platform::LoginResult& result);
    void LockUI();
    void UnlockUI();
    void ShowRedeemGroup();
    void HideRedeemGroup();
    void GetInventory();

  private:
    void OnApiCallError(const platform::BackendError& error);
    void FindBadge();
    engine::Routine ShowMessage(std::string text);
};
