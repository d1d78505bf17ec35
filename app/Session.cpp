/*
 * Opens a run's storage and reporting in order and takes them down in the destructor. Open returns
 * null when the directory, settings or preferences fail; when only the device identifier fails, it
 * returns a Session with deviceError_ set. The log file, analytics and device identifier go
 * through static or free functions, so two sessions alive at once would share them.
 */
#include "app/Session.h"

#include "engine/Log.h"
#include "platform/Analytics.h"
#include "platform/DataDir.h"
#include "platform/Device.h"
#include "platform/DeviceId.h"

namespace app {

std::unique_ptr<Session> Session::Open(const std::filesystem::path& dataDir, std::string* error,
                                       std::ostream& terminal) {
    // The directory holds the account's credential (the device identifier): owner-only.
    if (!platform::EnsurePrivateDir(dataDir, error)) {
        return nullptr;
    }
    // From here an early return destroys s and runs ~Session, which therefore has to cope with a
    // null prefs_ and with analytics that were not opened.
    std::unique_ptr<Session> s(new Session());
    s->dataDir_ = dataDir;
    engine::Log::SetFile(dataDir / "pebble.log");
    std::optional<platform::Settings> settings = platform::LoadSettings(dataDir, error);
    if (!settings) {
        engine::Log::SetFile({});
        return nullptr;
    }
    s->settings_ = *settings;
    platform::SetNetworkReachable(s->settings_.networkReachable);
    std::string notice;
    s->prefs_ = platform::Prefs::OpenOrSetAside(dataDir / "prefs.sqlite", &notice, error);
    if (!s->prefs_) {
        engine::Log::SetFile({});
        return nullptr;
    }
    if (!notice.empty()) {
        terminal << "pebble: " << notice << "\n";
    }
    // An unwritable store does not end the run: it is announced now, and UnsavedSettings counts
    // the failed writes at the end.
    if (const std::string& why = s->prefs_->writeError(); !why.empty()) {
        const std::string line = "the settings file " + (dataDir / "prefs.sqlite").string() +
                                 " cannot be written (" + why + "): nothing this run changes will be kept";
        engine::Log::Error(line);
        terminal << "pebble: " << line << "\n";
    }
    platform::Analytics::Open(dataDir / "analytics.jsonl");
    s->notifications_ = std::make_unique<platform::Notifications>(platform::Notifications::FileIn(dataDir));
    s->notifications_->SetDesktop(s->settings_.desktopNotifications);
    std::string deviceError;
    std::optional<std::string> device = platform::LoadOrCreateDeviceId(dataDir, &deviceError);
    if (!device) {
        // The game still plays; it only does not sign in under an identity it cannot trust.
        s->deviceError_ = deviceError;
        engine::Log::Error(deviceError);
        terminal << "pebble: " << deviceError << "\n";
        return s;
    }
    platform::SetDeviceUniqueIdentifier(*device);
    return s;
}

std::optional<std::string> Session::UnsavedSettings() const {
    if (!prefs_ || prefs_->writeError().empty()) {
        return std::nullopt;
    }
    return std::to_string(prefs_->failedWrites()) + " change(s) to the settings were not saved in " +
           (dataDir_ / "prefs.sqlite").string() + ": " + prefs_->writeError();
}

Session::~Session() {
    platform::Analytics::Close();
    if (prefs_) {
        prefs_->Save();
    }
    // Detached last, so that anything logged while the preferences are saved can still reach the
    // file.
    engine::Log::SetFile({});
}

}  // namespace app
