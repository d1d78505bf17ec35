#pragma once
// What a run of the game needs around the world: the data directory, the log file, the settings
// file, the stored settings, the analytics sink and the notifications, opened in that order and
// closed in reverse.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Notifications.h"
#include "platform/Prefs.h"
#include "platform/Settings.h"

namespace app {

class Session {
  public:
    // Opens everything under `dataDir`; null with *error set when the settings cannot be used.
    static std::unique_ptr<Session> Open(const std::filesystem::path& dataDir, std::string* error);
    ~Session();

    const std::filesystem::path& dataDir() const { return dataDir_; }
    platform::Prefs& prefs() { return *prefs_; }
    const platform::Settings& settings() const { return settings_; }
    platform::Notifications& notifications() { return *notifications_; }

  private:
    Session() = default;
    std::filesystem::path dataDir_;
    platform::Settings settings_;
    std::unique_ptr<platform::Prefs> prefs_;
    std::unique_ptr<platform::Notifications> notifications_;
};

}  // namespace app
