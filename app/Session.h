#pragma once
// What a run of the game needs around the world: the data directory, the log file, the settings
// file, the stored settings, the analytics sink and the notifications, opened in that order and
// closed in reverse.

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "platform/Notifications.h"
#include "platform/Prefs.h"
#include "platform/Settings.h"

namespace app {

class Session {
  public:
    // Opens everything under `dataDir`; null with *error set when the settings cannot be used.
    // What the player must know before the run (a settings store set aside or that cannot be
    // written, a device identifier the game will not sign in with) goes to `terminal`.
    static std::unique_ptr<Session> Open(const std::filesystem::path& dataDir, std::string* error,
                                         std::ostream& terminal = std::cerr);
    ~Session();

    const std::filesystem::path& dataDir() const { return dataDir_; }
    platform::Prefs& prefs() { return *prefs_; }
    const platform::Settings& settings() const { return settings_; }
    platform::Notifications& notifications() { return *notifications_; }
    // Why this run does not sign in ("" when it does): the device identifier is unusable.
    const std::string& deviceError() const { return deviceError_; }
    // What the stored settings could not keep, for the end of the run; nullopt when every write
    // reached the file.
    std::optional<std::string> UnsavedSettings() const;

  private:
    Session() = default;
    std::filesystem::path dataDir_;
    std::string deviceError_;
    platform::Settings settings_;
    std::unique_ptr<platform::Prefs> prefs_;
    std::unique_ptr<platform::Notifications> notifications_;
};

}  // namespace app
