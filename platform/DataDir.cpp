#include "platform/DataDir.h"

#include <pwd.h>
#include <sys/stat.h>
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

bool EnsurePrivateDir(const std::filesystem::path& dir, std::string* error) {
    ::umask(077);
    if (!EnsureDir(dir, error)) {
        return false;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto others = fs::perms::group_all | fs::perms::others_all;
    const fs::perms dirPerms = fs::status(dir, ec).permissions();
    if (!ec && (dirPerms & others) != fs::perms::none) {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec) {
            *error = "Cannot make data directory " + dir.string() + " owner-only: " + ec.message();
            return false;
        }
        engine::Log::Warning("The data directory " + dir.string() +
                             " could be read by other users; it is now owner-only (0700)");
    }
    int tightened = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
        std::error_code fileEc;
        if (!entry.is_regular_file(fileEc)) {
            continue;
        }
        if ((entry.status(fileEc).permissions() & others) != fs::perms::none) {
            fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace, fileEc);
            ++tightened;
        }
    }
    if (tightened > 0) {
        engine::Log::Warning("Made " + std::to_string(tightened) + " file(s) in " + dir.string() +
                             " owner-only (0600)");
    }
    return true;
}

}  // namespace platform
