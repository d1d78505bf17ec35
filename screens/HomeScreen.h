#pragma once
// The ad glue: sets up the ad-mediation client, keeps a rewarded ad loaded, pauses the game while
// one shows and turns a completed ad into the reward kind pending under "RewardCallback". Also
// keeps the app-open ad loaded. A single instance that survives scene loads.

#include <string>

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "platform/ads/AdClient.h"

class HomeScreen : public engine::Component {
  public:
    static inline engine::Ref<HomeScreen> instance;
    PEBBLE_CLASS_SLOT(instance);

    // Pending reward kinds under "RewardCallback".
    static constexpr int32_t kRewardNone = 0;
    static constexpr int32_t kRewardCoins = 1;
    static constexpr int32_t kRewardSkipLevel = 2;
    static constexpr int32_t kRewardKeys = 3;

    // From the settings when left empty.
    std::string RewardedAdUnitId;
    std::string AppOpenAdUnitId;
    int32_t rewardedRetryAttempt = 0;

    HomeScreen();
    void OnFirstFrame() override;

    // Shows the rewarded ad when the network is up and the unit is ready; true when it was shown.
    // A showing clears any pending kind: only the kind its asker stores afterwards is paid.
    bool ShowRewardedAd();
    // How a page asks for a rewarded action: the kind is stored only when an ad is actually shown,
    // so a request made offline never pays out later on somebody else's ad.
    static bool RequestRewarded(int32_t kind);
    void LoadRewardedAd();
    void ShowOpenAd();

    void InitializeRewardedAds();
    void InitializeOpenAppAds();

    void OnRewardedAdLoadedEvent(const std::string& adUnitId, const platform::ads::AdInfo& info);
    void OnRewardedAdFailedEvent(const std::string& adUnitId, const platform::ads::ErrorInfo& error);
    void OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, const platform::ads::ErrorInfo& error,
                                          const platform::ads::AdInfo& info);
    void OnRewardedAdDisplayedEvent(const std::string& adUnitId, const platform::ads::AdInfo& info);
    void OnRewardedAdClickedEvent(const std::string& adUnitId, const platform::ads::AdInfo& info);
    void OnRewardedAdDismissedEvent(const std::string& adUnitId, const platform::ads::AdInfo& info);
    void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const platform::ads::AdReward& reward,
                                         const platform::ads::AdInfo& info);
    void OnRewardedAdRevenuePaidEvent(const std::string& adUnitId, const platform::ads::AdInfo& info);
    void OnAppOpenDismissedEvent(const std::string& adUnitId, const platform::ads::AdInfo& info);

  private:
    void OnSdkInitialized(const platform::ads::SdkConfiguration& configuration);
    void Resume();
    void GrantPendingReward();
    static platform::ads::AdClient* Client(const engine::World& world);
};
