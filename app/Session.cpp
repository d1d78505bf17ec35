#include "app/Session.h"

#include "engine/Log.h"
#include "platform/Analytics.h"
#include "platform/DataDir.h"
#include "platform/Device.h"
#include "platform/DeviceId.h"

namespace app {

std::unique_ptr<Session> Session::Open(const std::filesystem::path& dataDir, std::string* error) {
    // The directory holds the account's credential (the device identifier): owner-only.
    if (!platform::EnsurePrivateDir(dataDir, error)) {
        return nullptr;
    }
    std::unique_ptr<Session> s(new Session());
    s->dataDir_ = dataDir;
    engine::Log::SetFile(dataDir / "pebble.log");
    std::optional<platform::Settings> settings = platform::LoadSettings(dataDir, error);
    if (!settings) {
        engine::Log::SetFile({});
        return nullptr;
    }
    s->settings_ = *settings;
    platform::Settings::SetCurrent(s->settings_);
    platform::SetNetworkReachable(s->settings_.networkReachable);
    s->prefs_ = platform::Prefs::Open(dataDir / "prefs.sqlite", error);
    if (!s->prefs_) {
        engine::Log::SetFile({});
        return nullptr;
    }
    platform::Prefs::SetCurrent(s->prefs_.get());
    platform::Analytics::Open(dataDir / "analytics.jsonl");
    s->notifications_ = std::make_unique<platform::Notifications>(platform::Notifications::FileIn(dataDir));
    platform::Notifications::SetCurrent(s->notifications_.get());
    std::optional<std::string> device = platform::LoadOrCreateDeviceId(dataDir, error);
    if (!device) {
        return nullptr;
    }
    platform::SetDeviceUniqueIdentifier(*device);
    return s;
}

Session::~Session() {
    if (notifications_) {
        platform::Notifications::SetCurrent(nullptr);
    }
    platform::Analytics::Close();
    if (prefs_) {
        prefs_->Save();
        platform::Prefs::SetCurrent(nullptr);
    }
    engine::Log::SetFile({});
}

}  // namespace app
