/*
 * Chooses the backend for the run and owns the objects that talk to it. The constructor takes the
 * given address or starts the built-in server, then builds the backend client on the HTTP client;
 * a null backend_ is what marks the game as offline. Drain is for the exit, while the world can
 * still be stepped, and the destructor then takes the parts down in a fixed order.
 */
#include "app/OnlineRuntime.h"

#include <thread>

#include "engine/Log.h"

namespace app {

OnlineRuntime::OnlineRuntime(engine::World& world, const std::optional<std::string>& backendOption,
                             const platform::Settings& settings, const std::filesystem::path& dataDir,
                             const std::string& refusal)
    : http_(std::make_unique<platform::HttpClient>(world)) {
    // The HTTP client already exists at this point, so http() stays valid in an offline run.
    if (!refusal.empty()) {
        offlineReason_ = refusal;
        engine::Log::Warning("the game plays offline: " + refusal);
        return;
    }
    // A given option replaces the setting; an empty result selects the built-in server.
    std::string address = backendOption.value_or(settings.backendAddress);
    if (address.empty()) {
        EmbeddedBackend::Config config;
        config.dbFile = dataDir / "backend.sqlite";
        config.titleId = settings.backendTitleId;
        std::string error;
        embedded_ = EmbeddedBackend::Start(config, &error, &notices_);
        if (!embedded_) {
            offlineReason_ = error;
            notices_.push_back(error + "; the game plays offline");
            engine::Log::Error(error + "; the game plays offline");
            return;
        }
        address = embedded_->address();
    } else {
        engine::Log::Info("backend: " + address);
    }
    backend_ = std::make_unique<platform::BackendClient>(*http_, address);
    backend_->SetTimeout(
        std::chrono::milliseconds(static_cast<int64_t>(settings.backendTimeoutSeconds * 1000)));
}

OnlineRuntime::~OnlineRuntime() {
    // Written out because the members' own reverse order would end the HTTP client last, after the
    // server it may still be talking to.
    http_.reset();
    backend_.reset();
    embedded_.reset();
}

std::string OnlineRuntime::servicesAddress() const {
    // Port 1 is privileged and unused on a desktop: a connection there is refused at once.
    return backend_ ? backend_->address() : "http://127.0.0.1:1";
}

// Stepping the world is what lets answers reach the game, so this cannot be a plain sleep.
bool OnlineRuntime::Drain(engine::World& world, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A delivered answer may start the next request (a credit, then both balances), so the client
    // counts as idle only after a few quiet frames.
    int quiet = 0;
    while (quiet < 5) {
        if (std::chrono::steady_clock::now() >= deadline) {
            engine::Log::Warning(std::to_string(http_->InFlight()) +
                                 " backend request(s) still in flight at exit; they are dropped");
            return false;
        }
        world.Step(1.0f / 60.0f);
        // The quiet frames must be consecutive: after three of them, a new request sets the count
        // back to 0 and five more are needed.
        quiet = http_->InFlight() == 0 ? quiet + 1 : 0;
        if (quiet == 0) {
            // Slept only while something is in flight, so game time does not race ahead of the
            // network.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

}  // namespace app
