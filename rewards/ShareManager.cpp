/*
 * Builds the share texts, hands them to the platform's share function, and keeps the invite count
 * that unlocks milestones. Both share buttons end in the one-argument ShareTextAndURL, which logs
 * and toasts the message the platform returns. The count lives in the preferences under
 * "TotalInvited": FetchInvited writes it and UpdateStatus reads it, so the last known number shows
 * even when the server cannot be reached.
 */
#include "rewards/ShareManager.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "online/ServerScripts.h"
#include "platform/BackendClient.h"
#include "platform/Device.h"
#include "platform/JsonReader.h"
#include "platform/Prefs.h"
#include "platform/Settings.h"
#include "platform/Share.h"
#include "rewards/Toast.h"

std::string ShareManager::StorePage(const engine::World& world) {
    const platform::Settings& s = world.services().Get<platform::Settings>();
    return s.storeAddress + "/store/apps/details?id=" + s.packageName;
}

std::string ShareManager::ReferralShareText(const std::string& productName, const std::string& code,
                                            const std::string& storePage) {
    return "Install " + productName +
           " now and earn 50 sats! Use my referral code on sign up and claim reward.\nReferral code: " +
           code + "\nAvailable now on Android: " + storePage + " \nComing Soon on iOS";
}

std::string ShareManager::ReferralClipboardText(const std::string& code, const std::string& storePage) {
    return "Install Pebble Legion now and earn 50 satoshi! Use my referral code on sign up and claim "
           "reward.\nReferral code: " +
           code + "\nAvailable now on Android: " + storePage + "\nComing Soon on iOS";
}

void ShareManager::ShareCode() {
    // The referral code is the player's account identifier at the backend.
    platform::BackendClient* backend = world().services().Find<platform::BackendClient>();
    // Without a backend client the code is empty, and the text is still shared.
    const std::string code = backend ? backend->playerId() : std::string();
    platform::SetClipboard(code);
    // The referral text already contains the store page, so the one-argument overload is used; the
    // other would append the address a second time.
    ShareTextAndURL(ReferralShareText(kProductName, code, StorePage(world())));
}

void ShareManager::ShareBtn() {
    ShareTextAndURL(std::string("Hello, This is ") + kProductName, StorePage(world()));
}

void ShareManager::ShareTextAndURL(const std::string& text, const std::string& url) {
    ShareTextAndURL(text + "\n\n" + url);
}

void ShareManager::ShareTextAndURL(const std::string& text) {
    const std::string message = platform::ShareText(text);
    engine::Log::Info(message);
    Toast::Instance.With([&](Toast& t) { t.ShowAndroidToastMessage(message, 0); });
}

void ShareManager::FetchInvited() {
    UpdateStatus();
    ServerScripts::Call(
        this, "getInvited", nullptr, false,
        [this](const platform::FunctionResult& r) {
            std::optional<ResponseData> a = ServerScripts::Read<ResponseData>(r, "getInvited");
            // An unreadable answer or a refusal leaves the stored count and the display as they
            // were.
            if (!a || !a->success) {
                return;
            }
            // The count arrives as text: "7" is stored as 7, while "-1" or "abc" only logs a
            // warning.
            if (std::optional<int32_t> n = platform::ParseDecimalInt32(a->data); n && *n >= 0) {
                world().services().Get<platform::Prefs>().SetInt("TotalInvited", *n);
                UpdateStatus();
            } else {
                engine::Log::Warning("\"getInvited\" answered \"" + a->data + "\", not a count; unchanged");
            }
        },
        [](const platform::BackendError& e) { engine::Log::Warning("getInvited failed: " + e.Report()); });
}

void ShareManager::UpdateStatus() {
    const int32_t invited = world().services().Get<platform::Prefs>().GetInt("TotalInvited", 0);
    TotalInvitedTxt.With([&](engine::Text& t) { t.SetText(std::to_string(invited)); });
    // The shorter of the two lists sets the limit, so a lock without a threshold stays untouched.
    // With thresholds 5, 10 and 25 and 12 invited, the first two locks are hidden and the third
    // stays. Nothing here shows a lock again.
    for (std::size_t i = 0; i < Locks.size() && i < RewardSats.size(); ++i) {
        if (invited >= RewardSats[i]) {
            Locks[i].With([](engine::SceneObject& o) { o.SetActive(false); });
        }
    }
}
