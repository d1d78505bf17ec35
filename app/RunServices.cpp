/*
 * Builds the services of one run and publishes them through the world's registry for as long as
 * the object lives. Start constructs everything, settles the rewards settings and then provides
 * each service; the destructor withdraws them in reverse order. World and session are held by
 * reference, so both must outlive this object.
 */
#include "app/RunServices.h"
#include "engine/World.h"

namespace app {

// Members are built in the header's declaration order, which puts device_ ahead of deepLinks_, to
// which it is passed.
RunServices::RunServices(engine::World& world, Session& session, const Options& options)
    : world_(world),
      session_(session),
      ads_(world, session.settings().sandbox),
      deepLinks_(session.dataDir(), device_),
      online_(world, options.backend, session.settings(), session.dataDir(), session.deviceError()) {
    if (options.openUrl) {
        device_.SetLaunchUrl(*options.openUrl);
    }
    device_.AttachTo(&world);
    session.notifications().AttachTo(world);
}

std::unique_ptr<RunServices> RunServices::Start(engine::World& world, Session& session,
                                                const Options& options, std::string* error) {
    std::unique_ptr<RunServices> s(new RunServices(world, session, options));
    // Comes after construction because it needs the address held by online_.
    std::optional<RewardsSettings> rewards =
        ResolveRewardsSettings(session.settings(), s->online_.servicesAddress(), error);
    if (!rewards) {
        return nullptr;
    }
    s->rewards_ = *rewards;
    engine::Services& services = world.services();
    services.Provide(session.prefs());
    services.Provide(session.settings());
    services.Provide(session.notifications());
    services.Provide(s->device_);
    services.Provide(s->ads_);
    services.Provide(s->online_.http());
    // There may be no backend; the destructor asks the same question, so the two must get the same
    // answer.
    if (platform::BackendClient* backend = s->online_.backend()) {
        services.Provide(*backend);
    }
    services.Provide(s->rewards_);
    // Registered under the type RewardsLink, not the member's own type, so the withdrawal has to
    // name that type too.
    services.Provide<RewardsLink>(s->rewardsLink_);
    return s;
}

// This body runs before the members are destroyed, so the registry lets go of them while they
// still exist.
RunServices::~RunServices() {
    engine::Services& services = world_.services();
    services.Withdraw<RewardsLink>(rewardsLink_);
    services.Withdraw(rewards_);
    if (platform::BackendClient* backend = online_.backend()) {
        services.Withdraw(*backend);
    }
    services.Withdraw(online_.http());
    services.Withdraw(ads_);
    services.Withdraw(device_);
    services.Withdraw(session_.notifications());
    services.Withdraw(session_.settings());
    services.Withdraw(session_.prefs());
    device_.AttachTo(nullptr);
}

}  // namespace app
