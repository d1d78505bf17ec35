#pragma once
// The services of one run of the game, in one place: the session's (stored settings, the settings
// file, notifications) and the run's own (device events, the ad client, deep links, the HTTP and
// backend clients with the built-in server, the rewards' settings and link).
// While it lives its world reaches each of them through world.services(); it owns the run's own
// and withdraws them all when it ends.

#include <memory>
#include <string>

#include "app/DeepLinks.h"
#include "app/OnlineRuntime.h"
#include "app/Options.h"
#include "app/Session.h"
#include "engine/World.h"
#include "platform/DeviceEvents.h"
#include "platform/ads/AdClient.h"
#include "rewards/RewardsSettings.h"
#include "rewards/RewardsStart.h"

namespace app {

class RunServices {
  public:
    // Null with *error when the rewards settings are refused (the game then does not start).
    static std::unique_ptr<RunServices> Start(engine::World& world, Session& session, const Options& options,
                                              std::string* error);
    ~RunServices();
    RunServices(const RunServices&) = delete;
    RunServices& operator=(const RunServices&) = delete;

    OnlineRuntime& online() { return online_; }

  private:
    RunServices(engine::World& world, Session& session, const Options& options);

    engine::World& world_;
    Session& session_;
    platform::DeviceEvents device_;
    platform::ads::AdClient ads_;
    DeepLinkService deepLinks_;
    OnlineRuntime online_;
    RewardsSettings rewards_;
    RewardsComponentsLink rewardsLink_;
};

}  // namespace app
