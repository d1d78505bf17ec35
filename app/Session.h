#pragma once
// What a run of the game needs around the world: the data directory, the log file, the stored
// settings and the analytics sink, opened in that order and closed in reverse.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Prefs.h"

namespace app {

class Session {
  public:
    // Opens everything under `dataDir`; null with *error set when the settings cannot be used.
    static std::unique_ptr<Session> Open(const std::filesystem::path& dataDir, std::string* error);
    ~Session();

    const std::filesystem::path& dataDir() const { return dataDir_; }
    platform::Prefs& prefs() { return *prefs_; }

  private:
    Session() = default;
    std::filesystem::path dataDir_;
    std::unique_ptr<platform::Prefs> prefs_;
};

}  // namespace app
