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

#include "app/EmbeddedBackend.h"
#include "engine/World.h"
#include "platform/BackendClient.h"
#include "platform/HttpClient.h"
#include "platform/Settings.h"

namespace app {

class OnlineRuntime {
  public:
    // Never fails: a built-in server that cannot start leaves the game offline (logged).
    OnlineRuntime(engine::World& world, const std::optional<std::string>& backendOption,
                  const platform::Settings& settings, const std::filesystem::path& dataDir);
    // Stops the requests' worker first, then the built-in server.
    ~OnlineRuntime();
    OnlineRuntime(const OnlineRuntime&) = delete;
    OnlineRuntime& operator=(const OnlineRuntime&) = delete;

    bool online() const { return backend_ != nullptr; }
    platform::BackendClient* backend() { return backend_.get(); }
    platform::HttpClient& http() { return *http_; }
    // The reason the game is offline ("" when online).
    const std::string& offlineReason() const { return offlineReason_; }

    // Steps the world (60 frames a second of game time) until no request is in flight for a few
    // frames, or `limit` of real time has passed. True when nothing was left in flight.
    bool Drain(engine::World& world, std::chrono::milliseconds limit);

  private:
    std::unique_ptr<platform::HttpClient> http_;
    std::unique_ptr<EmbeddedBackend> embedded_;
    std::unique_ptr<platform::BackendClient> backend_;
    std::string offlineReason_;
};

}  // namespace app
