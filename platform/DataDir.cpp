#include "platform/DataDir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/Log.h"

namespace platform {
namespace {

constexpr const char* kAppDirName = "pebble-legion";

std::filesystem::path HomeDir() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return home;
    }
    // HOME can be missing under service managers; the account database still knows it.
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    engine::Log::Warning(
        "Neither HOME nor the user database gives a home directory; using the current directory");
    return std::filesystem::current_path();
}

}  // namespace

std::filesystem::path ResolveDataDir(const std::optional<std::filesystem::path>& override) {
    if (override) {
        return *override;
    }
    // The XDG rules say a relative value is invalid and must be ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && std::filesystem::path(xdg).is_absolute()) {
        return std::filesystem::path(xdg) / kAppDirName;
    }
    return HomeDir() / ".local" / "share" / kAppDirName;
}

bool EnsureDir(const std::filesystem::path& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        *error = "Cannot create data directory " + dir.string() + ": " + ec.message();
        return false;
    }
    if (!std::filesystem::is_directory(dir, ec)) {
        *error = "Cannot use data directory " + dir.string() + ": it is not a directory";
        return false;
    }
    return true;
}

}  // namespace platform
