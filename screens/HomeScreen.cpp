/*
 * Drives rewarded and app-open ads from the client's events. The surviving instance subscribes to
 * the SDK, and its completion event wires the ad handlers and starts the first loads. A page asks
 * through RequestRewarded, which shows an ad and stores a reward kind in the prefs; the reward
 * event later passes that kind to RewardedKinds and clears it once paid. Failed loads are retried
 * with growing delays, and a dismissed, rewarded or undisplayable ad triggers the next load.
 */
#include "screens/HomeScreen.h"

#include <algorithm>
#include <cmath>

#include "core/StoreManager.h"
#include "core/UiHandler.h"
#include "engine/Audio.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Device.h"
#include "platform/Prefs.h"
#include "platform/Settings.h"
#include "screens/RewardedKinds.h"

namespace ads = platform::ads;

namespace {

constexpr const char* kRewardCallback = "RewardCallback";

// Coins and the level skip belong to the game's core, not to a page.
[[maybe_unused]] const bool coinsRegistered =
    RewardedKinds::Register(HomeScreen::kRewardCoins, [](engine::World& world) {
        StoreManager::AddCoins(world, 1000, true);
        return true;
    });
[[maybe_unused]] const bool skipRegistered =
    RewardedKinds::Register(HomeScreen::kRewardSkipLevel, [](engine::World& world) {
        UiHandler* ui = world.FindObjectOfType<UiHandler>();
        if (ui) {
            ui->Skiplevel();
        }
        // Without a UiHandler in the world nothing was skipped; false keeps the kind pending.
        return ui != nullptr;
    });

}  // namespace

// Invoke finds the retry by this name, so it must match the string in OnRewardedAdFailedEvent.
HomeScreen::HomeScreen() {
    RegisterInvokable("LoadRewardedAd", &HomeScreen::LoadRewardedAd);
}

ads::AdClient* HomeScreen::Client(const engine::World& world) {
    return world.services().Find<ads::AdClient>();
}

void HomeScreen::OnFirstFrame() {
    // A reloaded scene brings its own copy while the first one survives; the copy removes itself
    // before subscribing, so each ad event is handled once.
    if (instance) {
        world().Destroy(&object());
        return;
    }
    instance = this;
    world().DontDestroyOnLoad(&object());
    const platform::Settings& settings = world().services().Get<platform::Settings>();
    if (RewardedAdUnitId.empty()) {
        RewardedAdUnitId = settings.rewardedAdUnitId;
    }
    if (AppOpenAdUnitId.empty()) {
        AppOpenAdUnitId = settings.appOpenAdUnitId;
    }
    ads::AdClient* client = Client(world());
    if (!client) {
        engine::Log::Error("HomeScreen: no ad client in this run; rewarded ads are off");
        return;
    }
    // Subscribed before the SDK starts, so the completion event cannot be missed.
    client->initialized.Add(this, &HomeScreen::OnSdkInitialized);
    client->SetSdkKey(settings.adSdkKey);
    client->InitializeSdk();
}

void HomeScreen::OnSdkInitialized(const ads::SdkConfiguration&) {
    InitializeRewardedAds();
    InitializeOpenAppAds();
}

void HomeScreen::InitializeRewardedAds() {
    ads::AdClient* client = Client(world());
    if (!client) {
        return;
    }
    ads::AdUnitEvents& events = client->rewarded;
    events.loaded.Add(this, &HomeScreen::OnRewardedAdLoadedEvent);
    events.loadFailed.Add(this, &HomeScreen::OnRewardedAdFailedEvent);
    events.displayFailed.Add(this, &HomeScreen::OnRewardedAdFailedToDisplayEvent);
    events.displayed.Add(this, &HomeScreen::OnRewardedAdDisplayedEvent);
    events.clicked.Add(this, &HomeScreen::OnRewardedAdClickedEvent);
    events.hidden.Add(this, &HomeScreen::OnRewardedAdDismissedEvent);
    events.receivedReward.Add(this, &HomeScreen::OnRewardedAdReceivedRewardEvent);
    events.revenuePaid.Add(this, &HomeScreen::OnRewardedAdRevenuePaidEvent);
    // Loaded only after the handlers are attached, so the outcome of this first load is seen.
    LoadRewardedAd();
}

void HomeScreen::InitializeOpenAppAds() {
    ads::AdClient* client = Client(world());
    if (!client) {
        return;
    }
    client->LoadAppOpenAd(AppOpenAdUnitId);
    // Set up from the initialisation-completed event, so the client is ready for the subscription.
    client->appOpen.hidden.Add(this, &HomeScreen::OnAppOpenDismissedEvent);
}

bool HomeScreen::ShowRewardedAd() {
    ads::AdClient* client = Client(world());
    if (!client || !platform::IsNetworkReachable() || !client->IsRewardedAdReady(RewardedAdUnitId)) {
        return false;
    }
    world().services().Get<platform::Prefs>().SetInt(kRewardCallback, kRewardNone);
    client->ShowRewardedAd(RewardedAdUnitId);
    return true;
}

bool HomeScreen::RequestRewarded(int32_t kind) {
    HomeScreen* glue = instance.get();
    if (!glue || !glue->ShowRewardedAd()) {
        return false;
    }
    // Stored after the showing, since ShowRewardedAd resets the key to kRewardNone; written
    // earlier, the kind would be lost and the ad would pay nothing.
    glue->world().services().Get<platform::Prefs>().SetInt(kRewardCallback, kind);
    return true;
}

void HomeScreen::LoadRewardedAd() {
    if (ads::AdClient* client = Client(world())) {
        client->LoadRewardedAd(RewardedAdUnitId);
    }
}

void HomeScreen::ShowOpenAd() {
    ads::AdClient* client = Client(world());
    if (!client) {
        return;
    }
    if (client->IsAppOpenAdReady(AppOpenAdUnitId)) {
        client->ShowAppOpenAd(AppOpenAdUnitId);
    } else {
        // Nothing is shown this time; the load serves a later call.
        client->LoadAppOpenAd(AppOpenAdUnitId);
    }
}

void HomeScreen::OnRewardedAdLoadedEvent(const std::string&, const ads::AdInfo&) {
    engine::Log::Info("Rewarded ad loaded");
    // The next failure starts again at the shortest delay.
    rewardedRetryAttempt = 0;
}

void HomeScreen::OnRewardedAdFailedEvent(const std::string&, const ads::ErrorInfo& error) {
    ++rewardedRetryAttempt;
    engine::Log::Info("Rewarded ad failed to load with error code: " +
                      std::string(ads::ErrorCodeName(error.code)));
    // Waits 2 s after the first failure, 4 s after the second, 8 s after the third, and 64 s from
    // the sixth on; the cap keeps the delay from growing without end.
    const float delay = std::pow(2.0f, static_cast<float>(std::min(6, rewardedRetryAttempt)));
    Invoke("LoadRewardedAd", delay);
}

void HomeScreen::OnRewardedAdFailedToDisplayEvent(const std::string&, const ads::ErrorInfo& error,
                                                  const ads::AdInfo&) {
    engine::Log::Info("Rewarded ad failed to display with error code: " +
                      std::string(ads::ErrorCodeName(error.code)));
    // Asks for a replacement at once, without the retry delay.
    LoadRewardedAd();
}

void HomeScreen::OnRewardedAdDisplayedEvent(const std::string&, const ads::AdInfo&) {
    world().time().timeScale = 0;
    engine::AudioListener::volume = 0;
    engine::Log::Info("Rewarded ad displayed");
}

void HomeScreen::OnRewardedAdClickedEvent(const std::string&, const ads::AdInfo&) {
    engine::Log::Info("Rewarded ad clicked");
}

// Sets fixed values instead of restoring saved ones, so it may run twice for one ad, from the
// reward and from the dismissal, in either order.
void HomeScreen::Resume() {
    world().time().timeScale = 1;
    engine::AudioListener::volume = 1;
}

void HomeScreen::OnRewardedAdDismissedEvent(const std::string&, const ads::AdInfo&) {
    Resume();
    engine::Log::Info("Rewarded ad dismissed");
    LoadRewardedAd();
}

void HomeScreen::OnRewardedAdReceivedRewardEvent(const std::string&, const ads::AdReward&,
                                                 const ads::AdInfo&) {
    Resume();
    engine::Log::Info("Rewarded ad received reward");
    LoadRewardedAd();
    // Runs after Resume, so the reward is paid with the game running at normal speed again.
    GrantPendingReward();
    engine::Log::Info("Rewarded ad received reward");
}

void HomeScreen::OnRewardedAdRevenuePaidEvent(const std::string&, const ads::AdInfo&) {
    engine::Log::Info("Rewarded ad revenue paid");
}

void HomeScreen::OnAppOpenDismissedEvent(const std::string&, const ads::AdInfo&) {
    if (ads::AdClient* client = Client(world())) {
        client->LoadAppOpenAd(AppOpenAdUnitId);
    }
}

// A kind whose page is not in the scene stays pending.
void HomeScreen::GrantPendingReward() {
    platform::Prefs& prefs = world().services().Get<platform::Prefs>();
    const int32_t kind = prefs.GetInt(kRewardCallback, kRewardNone);
    // Cleared only after a successful payment, so a second reward event finds nothing to pay. If
    // Pay returns false the kind stays stored until a later reward event pays it or the next
    // showing resets it.
    if (kind != kRewardNone && RewardedKinds::Pay(kind, world())) {
        prefs.SetInt(kRewardCallback, kRewardNone);
    }
}
