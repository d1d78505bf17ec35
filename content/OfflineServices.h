#pragma once
// The services of a world that runs the game's scenes on its own, offline: an in-memory settings
// store, the default settings file, device events, the rewards' default settings and a rewards
// link that says the service is not there. The UI audit, the tests and the benchmarks run their
// worlds on these; a run of the game provides its own (app/RunServices). Declare it after the world it
// serves: it withdraws itself first.

#include <memory>

#include "engine/World.h"
#include "online/RewardsLink.h"
#include "platform/DeviceEvents.h"
#include "platform/Prefs.h"
#include "platform/Settings.h"
#include "rewards/RewardsSettings.h"

namespace content {

class OfflineServices {
  public:
    explicit OfflineServices(engine::World& world);
    ~OfflineServices();
    OfflineServices(const OfflineServices&) = delete;
    OfflineServices& operator=(const OfflineServices&) = delete;

    platform::Prefs& prefs() { return *prefs_; }
    platform::Settings& settings() { return settings_; }
    platform::DeviceEvents& device() { return device_; }
    RewardsSettings& rewards() { return rewards_; }

  private:
    engine::World& world_;
    std::unique_ptr<platform::Prefs> prefs_;
    platform::Settings settings_;
    platform::DeviceEvents device_;
    RewardsSettings rewards_;
    RewardsLink rewardsLink_;
};

}  // namespace content
