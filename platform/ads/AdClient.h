#pragma once
// The ad-mediation client: SDK key, initialisation, rewarded and app-open units, backed by a
// sandbox ad network. Every event is queued with World::Post and delivered on the main thread in
// a later frame, never from inside a call into the client.
//
// Unit life: not loaded -> loading -> ready -> showing -> not loaded. A load takes
// loadDelaySeconds of unscaled time, then fills with probability fillRate or fails with one of the
// configured error codes (NoNetwork while the network is unreachable). A shown ad is an overlay
// that runs adLengthSeconds of unscaled time; headless it then closes itself (rewarded: reward
// received, then hidden). Close() ends it early: hidden, and a rewarded ad closed before its end
// pays nothing.
//
// Events of a rewarded showing, in order: displayed, revenue paid, [clicked], reward received, hidden.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Event.h"
#include "engine/World.h"
#include "platform/Settings.h"

namespace platform::ads {

enum class ErrorCode {
    Unspecified,
    NoFill,
    AdLoadFailed,
    AdDisplayFailed,
    NetworkError,
    NetworkTimeout,
    NoNetwork,
    FullscreenAdAlreadyShowing,
    FullscreenAdNotReady,
    InvalidAdUnit,
    SdkNotInitialized,
};

// "NoFill", "NetworkError", … (the enumerator's name).
std::string_view ErrorCodeName(ErrorCode code);
std::optional<ErrorCode> ParseErrorCode(std::string_view name);

enum class AdFormat { Rewarded, AppOpen };

struct AdInfo {
    std::string adUnitId;
    AdFormat format = AdFormat::Rewarded;
    std::string networkName = "Sandbox";
    double revenue = 0;  // in dollars, for the revenue-paid event
};

struct ErrorInfo {
    ErrorCode code = ErrorCode::Unspecified;
    std::string message;
};

struct AdReward {
    std::string label = "Reward";
    int amount = 1;
};

struct SdkConfiguration {
    bool initialized = false;
};

// The events of one ad format. Handlers take the ad unit first, as the glue's handlers do.
struct AdUnitEvents {
    engine::Event<const std::string&, const AdInfo&> loaded;
    engine::Event<const std::string&, const ErrorInfo&> loadFailed;
    engine::Event<const std::string&, const AdInfo&> displayed;
    engine::Event<const std::string&, const ErrorInfo&, const AdInfo&> displayFailed;
    engine::Event<const std::string&, const AdInfo&> clicked;
    engine::Event<const std::string&, const AdInfo&> hidden;
    // Rewarded only.
    engine::Event<const std::string&, const AdReward&, const AdInfo&> receivedReward;
    engine::Event<const std::string&, const AdInfo&> revenuePaid;
};

// What the window draws while an ad shows.
struct AdOverlay {
    bool showing = false;
    AdFormat format = AdFormat::Rewarded;
    std::string adUnitId;
    double length = 0;
    double secondsLeft = 0;
};

class AdClient {
  public:
    AdClient(engine::World& world, SandboxAdSettings sandbox);
    ~AdClient();
    AdClient(const AdClient&) = delete;
    AdClient& operator=(const AdClient&) = delete;

    void SetSdkKey(const std::string& key);
    // Completes in a later frame with `initialized`; a badly formed or missing key logs an error
    // and never completes.
    void InitializeSdk();
    bool IsInitialized() const { return initialized_; }
    engine::Event<const SdkConfiguration&> initialized;

    AdUnitEvents rewarded;
    AdUnitEvents appOpen;

    void LoadRewardedAd(const std::string& adUnitId) { Load(AdFormat::Rewarded, adUnitId); }
    bool IsRewardedAdReady(const std::string& adUnitId) const {
        return IsReady(AdFormat::Rewarded, adUnitId);
    }
    void ShowRewardedAd(const std::string& adUnitId) { Show(AdFormat::Rewarded, adUnitId); }
    void LoadAppOpenAd(const std::string& adUnitId) { Load(AdFormat::AppOpen, adUnitId); }
    bool IsAppOpenAdReady(const std::string& adUnitId) const { return IsReady(AdFormat::AppOpen, adUnitId); }
    void ShowAppOpenAd(const std::string& adUnitId) { Show(AdFormat::AppOpen, adUnitId); }

    // The overlay, for the window viewer.
    AdOverlay overlay() const;
    // The player closes the showing ad.
    void Close();
    // The player taps the showing ad.
    void Click();
    // Headless (true, the default) a shown ad closes itself at its end; the window leaves that to Close().
    void SetAutoClose(bool autoClose) { autoClose_ = autoClose; }

    const SandboxAdSettings& sandbox() const { return sandbox_; }

  private:
    enum class UnitState { NotLoaded, Loading, Ready, Showing };
    struct Unit {
        AdFormat format;
        std::string id;
        UnitState state = UnitState::NotLoaded;
        double loadDoneAt = 0;  // unscaled time
    };
    struct Showing {
        AdFormat format;
        std::string id;
        double startedAt = 0;  // unscaled time
        bool active = false;
    };

    void Load(AdFormat format, const std::string& id);
    bool IsReady(AdFormat format, const std::string& id) const;
    void Show(AdFormat format, const std::string& id);
    Unit& UnitFor(AdFormat format, const std::string& id);
    const Unit* FindUnit(AdFormat format, const std::string& id) const;
    AdUnitEvents& EventsFor(AdFormat format) { return format == AdFormat::Rewarded ? rewarded : appOpen; }
    AdInfo InfoFor(AdFormat format, const std::string& id) const;
    // Advances loads and the overlay; run by the world's frame.
    void Tick();
    void EndShowing(bool watchedToEnd);
    double Now() const;
    // Queues `action` for the main thread; dropped if this client is gone by then.
    void Deliver(std::function<void()> action);

    engine::World& world_;
    SandboxAdSettings sandbox_;
    std::mt19937 random_;
    std::vector<ErrorCode> errorCodes_;
    std::string sdkKey_;
    bool initialized_ = false;
    bool initializing_ = false;
    bool autoClose_ = true;
    std::vector<Unit> units_;
    Showing showing_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::ads
