/*
 * Shows the player's referral code and lets them redeem a friend's. The redeem button starts
 * locked; the sign-in hands its result to OnLoginCallback, which asks for the inventory, and the
 * arriving items decide in UnlockUI whether the redeem group is shown. Redeeming calls a server
 * function whose answer drives the messages and panels. A failed inventory request is only logged,
 * so it leaves the button as it was.
 */
#include "online/ReferralCodeDemo.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "online/PlayfabGameController.h"
#include "online/ServerScripts.h"
#include "platform/Device.h"
#include "platform/Settings.h"

void ReferralCodeDemo::OnFirstFrame() {
    LockUI();
}

void ReferralCodeDemo::LockUI() {
    HideRedeemGroup();
    redeem.With([](engine::Button& b) { b.interactable = false; });
}

void ReferralCodeDemo::UnlockUI() {
    FindBadge();
    if (wasReferralBageFound) {
        HideRedeemGroup();
    } else {
        ShowRedeemGroup();
    }
    redeem.With([](engine::Button& b) { b.interactable = true; });
}

void ReferralCodeDemo::ShowRedeemGroup() {
    redeemGroup.With([](engine::SceneObject& g) { g.SetActive(true); });
}

void ReferralCodeDemo::HideRedeemGroup() {
    redeemGroup.With([](engine::SceneObject& g) { g.SetActive(false); });
}

// A match sets the flag and nothing here clears it, so a badge seen once still counts after a
// later inventory arrives without it.
void ReferralCodeDemo::FindBadge() {
    for (const platform::InventoryItem& item : inventory) {
        if (item.itemId == badgeName) {
            wasReferralBageFound = true;
        }
    }
}

void ReferralCodeDemo::OnLoginCallback(const platform::LoginResult& result) {
    myReferralCode.With([&](engine::Text& t) { t.SetText(result.playerId); });
    referralCode = result.playerId;
    GetInventory();
}

void ReferralCodeDemo::GetInventory() {
    engine::Log::Info("Getting the player inventory...");
    platform::BackendClient* client = world().services().Find<platform::BackendClient>();
    if (!client) {
        return;
    }
    client->GetInventory(
        this,
        [this](const platform::InventoryResult& r) {
            // The items must be stored before UnlockUI runs, because FindBadge searches this list.
            inventory = r.items;
            // The PT balance is looked up for the log line only; an account without that entry is
            // logged as "-".
            auto pt = r.virtualCurrency.find("PT");
            engine::Log::Info(
                "Inventory: " + std::to_string(inventory.size()) + " item(s), PT " +
                (pt == r.virtualCurrency.end() ? std::string("-") : std::to_string(pt->second)));
            UnlockUI();
        },
        [this](const platform::BackendError& e) { OnApiCallError(e); });
}

void ReferralCodeDemo::OnApiCallError(const platform::BackendError& error) {
    engine::Log::Warning("Referral: " + error.Report());
}

void ReferralCodeDemo::OnRedeemClicked() {
    RedeemReferralCode();
}

void ReferralCodeDemo::RedeemReferralCode() {
    engine::Log::Info("REDEEMING...");
    const std::string code = inputReferralCode ? inputReferralCode->text : std::string();
    ServerScripts::Call(
        this, "RedeemReferral", {{"referralCode", code}}, true,
        [this](const platform::FunctionResult& r) {
            // An answer without a result, or one that does not read, ends here silently.
            if (!r.hasResult) {
                return;
            }
            std::string error;
            // The same JSON is read twice because errorDetails belongs to one record and success
            // and data to the other.
            std::optional<Response> details =
                platform::ReadRecord<Response>(r.resultJson, "RedeemReferral", &error);
            std::optional<ResponseData> answer =
                platform::ReadRecord<ResponseData>(r.resultJson, "RedeemReferral", &error);
            if (!details || !answer) {
                return;
            }
            StartRoutine(ShowMessage(details->errorDetails));
            if (answer->success) {
                // The inventory is not fetched again here, so the group is hidden whatever
                // FindBadge finds in the stored list.
                FindBadge();
                HideRedeemGroup();
                // Without a controller the points refresh and the panel closing are skipped, but
                // the confirmation below still appears.
                if (PlayfabGameController* c = PlayfabGameController::Instance.get()) {
                    c->GetPoint();
                    c->ReferralPanel.With([](engine::SceneObject& p) { p.SetActive(false); });
                }
                redeemedMessage.With([&](engine::Text& t) { t.SetText(answer->data); });
                redeemedReferralPanel.With([](engine::SceneObject& p) { p.SetActive(true); });
                for (const std::string& line : r.logs) {
                    engine::Log::Info(line);
                }
            } else {
                StartRoutine(ShowMessage(answer->data));
            }
        },
        [this](const platform::BackendError& e) { OnApiCallError(e); });
}

// The text is taken by value so that the coroutine owns its copy and does not depend on the
// caller's string still existing.
engine::Routine ReferralCodeDemo::ShowMessage(std::string text) {
    errorMsg.With([&](engine::Text& t) { t.SetText(text); });
    co_await engine::WaitSeconds(3.0f);
    errorMsg.With([](engine::Text& t) { t.SetText(""); });
}

void ReferralCodeDemo::CopyToClipBoard() {
    const platform::Settings& s = world().services().Get<platform::Settings>();
    // OnLoginCallback fills referralCode, so the copied text carries a code only after a sign-in.
    platform::SetClipboard(
        "Install Pebble Legion now and earn 50 satoshi! Use my referral code on sign up and claim "
        "reward.\nReferral "
        "code: " +
        referralCode + "\nAvailable now on Android: " + s.storeAddress +
        "/store/apps/details?id=" + s.packageName + "\nComing Soon on iOS");
}
