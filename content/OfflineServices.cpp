/*
 * Fills a world with offline services for as long as the object lives: the constructor creates and
 * registers them, and the destructor takes them back.
 */
#include "content/OfflineServices.h"
#include "engine/World.h"

#include <string>

namespace content {

OfflineServices::OfflineServices(engine::World& world)
    : world_(world), prefs_(platform::Prefs::OpenInMemory()) {
    std::string error;
    rewards_ =
        ResolveRewardsSettings(settings_, settings_.backendAddress, &error).value_or(RewardsSettings{});
    device_.AttachTo(&world);
    engine::Services& services = world.services();
    services.Provide(*prefs_);
    services.Provide(settings_);
    services.Provide(device_);
    services.Provide(rewards_);
    services.Provide(rewardsLink_);
}

// Members are destroyed after this body ends, so withdrawing here keeps the world from pointing at
// dead services.
OfflineServices::~OfflineServices() {
    engine::Services& services = world_.services();
    services.Withdraw(rewardsLink_);
    services.Withdraw(rewards_);
    services.Withdraw(device_);
    services.Withdraw(settings_);
    services.Withdraw(*prefs_);
    device_.AttachTo(nullptr);
}

}  // namespace content
