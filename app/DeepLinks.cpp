/*
 * Passes an address to a game already running on the same data directory, or receives such
 * addresses while this one runs; both sides derive the socket path from that directory.
 */
#include "app/DeepLinks.h"

#include <iostream>

#include "engine/Log.h"
#include "platform/DataDir.h"
#include "platform/DeviceEvents.h"

namespace app {

std::optional<int> HandOverOpenUrl(const std::filesystem::path& dataDir, const std::string& url) {
    std::string error;
    switch (platform::SendDeepLink(platform::DeepLinkSocketPath(dataDir), url, &error)) {
        case platform::SendResult::Delivered:
            return 0;
        case platform::SendResult::Refused:
            std::cerr << "pebble: " << error << "\n";
            return 1;
        // Not an error: nothing is printed, and nullopt tells the caller to go on.
        case platform::SendResult::NoGame:
            break;
    }
    return std::nullopt;
}

DeepLinkService::DeepLinkService(const std::filesystem::path& dataDir, platform::DeviceEvents& events) {
    std::string error;
    if (!listener_.Start(
            platform::DeepLinkSocketPath(dataDir),
            [&events](const std::string& url) { events.DeliverDeepLink(url); }, &error)) {
        // A failed start is only logged, so the game runs on without deep links.
        engine::Log::Warning("deep links: " + error);
    }
}

DeepLinkService::~DeepLinkService() {
    listener_.Stop();
}

}  // namespace app
