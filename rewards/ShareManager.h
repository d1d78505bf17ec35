#pragma once
// Sharing the game: the player's referral code and the store link go to the share sheet (on the
// desktop: the clipboard, with a message saying so), and the invite milestones are shown.

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"

class ShareManager : public engine::Component {
  public:
    std::vector<engine::Ref<engine::SceneObject>> Locks;
    std::vector<int32_t> RewardSats;  // invited players each milestone needs, same order as Locks
    engine::Ref<engine::Text> TotalInvitedTxt;

    void ShareCode();
    void ShareBtn();
    void UpdateStatus();
    // Shows the stored count at once, then asks the server how many players redeemed this
    // player's code ("getInvited"), stores it under "TotalInvited" and shows it.
    void FetchInvited();
    void ShareTextAndURL(const std::string& text);
    void ShareTextAndURL(const std::string& text, const std::string& url);

    // The texts, from the product name, the referral code and the store page.
    static std::string ReferralShareText(const std::string& productName, const std::string& code,
                                         const std::string& storePage);
    static std::string ReferralClipboardText(const std::string& code, const std::string& storePage);
    // The store's page of the app: <store address>/store/apps/details?id=<package>.
    static std::string StorePage(const engine::World& world);
    static constexpr const char* kProductName = "Pebble Legion";
};
