#pragma once
// Deep links for one run of the game: `--open-url` hands its address to a running game, and a
// starting game listens for addresses in its data directory.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/DeepLinkSocket.h"

namespace platform {
class DeviceEvents;
}

namespace app {

// With a game listening in `dataDir`: hands `url` over and returns the exit status. Without one:
// returns nullopt, so the caller starts the game with `url` as its launch URL.
std::optional<int> HandOverOpenUrl(const std::filesystem::path& dataDir, const std::string& url);

// While it lives, addresses written to the data directory's socket reach `events` as deep links.
class DeepLinkService {
  public:
    DeepLinkService(const std::filesystem::path& dataDir, platform::DeviceEvents& events);
    ~DeepLinkService();
    DeepLinkService(const DeepLinkService&) = delete;
    DeepLinkService& operator=(const DeepLinkService&) = delete;

  private:
    platform::DeepLinkListener listener_;
};

}  // namespace app
