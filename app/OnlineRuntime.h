#pragma once
// The game's connection to its backend for one run: the HTTP client, the backend client and, when
// no address is given, the built-in server. --backend wins over the settings file; with neither
// the game starts pebble-backend in-process on a free loopback port (store: backend.sqlite in the
// data directory).

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/EmbeddedBackend.h"
#include "engine/World.h"
#include "platform/BackendClient.h"
#include "platform/HttpClient.h"
#include "platform/Settings.h"

namespace app {

class OnlineRuntime {
  public:
    // Never fails: a built-in server that cannot start leaves the game offline (logged, and said in
    // notices()). A non-empty `refusal` keeps the game offline for that reason (an identity the game
    // will not sign in with).
    OnlineRuntime(engine::World& world, const std::optional<std::string>& backendOption,
                  const platform::Settings& settings, const std::filesystem::path& dataDir,
                  const std::string& refusal = {});
    // Stops the requests' worker first, then the built-in server.
    ~OnlineRuntime();
    OnlineRuntime(const OnlineRuntime&) = delete;
    OnlineRuntime& operator=(const OnlineRuntime&) = delete;

    bool online() const { return backend_ != nullptr; }
    platform::BackendClient* backend() { return backend_.get(); }
    platform::HttpClient& http() { return *http_; }
    // The reason the game is offline ("" when online).
    const std::string& offlineReason() const { return offlineReason_; }
    // Lines for the terminal: what happened to the built-in server's store, why the game is offline.
    const std::vector<std::string>& notices() const { return notices_; }
    // The address the rewards' services hang off: the backend's, or when offline one on loopback that
    // nothing answers, so every service fails as with no network.
    std::string servicesAddress() const;

    // Steps the world (60 frames a second of game time) until no request is in flight for a few
    // frames, or `limit` of real time has passed. True when nothing was left in flight.
    bool Drain(engine::World& world, std::chrono::milliseconds limit);

  private:
    std::unique_ptr<platform::HttpClient> http_;
    std::unique_ptr<EmbeddedBackend> embedded_;
    std::unique_ptr<platform::BackendClient> backend_;
    std::string offlineReason_;
    std::vector<std::string> notices_;
};

}  // namespace app
