/*
 * Finds the game's data directory, creates it, and narrows access to it and its files to the
 * owner. ResolveDataDir only computes a path; EnsurePrivateDir does the work on disk, with
 * EnsureDir first, then RefuseSymlink for each known file name, and the mode changes last.
 * SetAside stands apart and moves a database out of the way together with its companions. Failures
 * come back as a false or empty result with a message in *error, which must not be null because it
 * is written without a check.
 */
#include "platform/DataDir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/Log.h"

namespace platform {
namespace {

// Part of both the XDG and the HOME path; with another name the game would look in a new directory
// and not find its earlier files.
constexpr const char* kAppDirName = "pebble-legion";

// The files the game writes in its data directory (links.sock checks its own path).
constexpr const char* kWrittenFiles[] = {
    "device-id",
    "device-id.tmp",
    "prefs.sqlite",
    "prefs.sqlite-wal",
    "prefs.sqlite-shm",
    "backend.sqlite",
    "backend.sqlite-wal",
    "backend.sqlite-shm",
    "backend.sqlite.backup",
    "pebble.log",
    "analytics.jsonl",
    "notifications.json",
    "notifications.json.tmp",
};

// No colons or spaces, so it fits in a file name, and the fixed-width fields in UTC make names
// sort by time.
std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &tm);
    return buffer;
}

std::filesystem::path HomeDir() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as missing; otherwise the data path would become relative to the
    // current directory.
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
    // The override is taken as it is, even when relative, and without the application directory
    // appended.
    if (override) {
        return *override;
    }
    // The XDG rules say a relative value is invalid and must be ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty value is not absolute either, so it falls through to the home directory.
    if (xdg != nullptr && std::filesystem::path(xdg).is_absolute()) {
        return std::filesystem::path(xdg) / kAppDirName;
    }
    return HomeDir() / ".local" / "share" / kAppDirName;
}

bool EnsureDir(const std::filesystem::path& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The error code is tested and not the return value, because create_directories also returns
    // false when the directory already exists.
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

bool RefuseSymlink(const std::filesystem::path& file, std::string* error) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link is refused too, while an absent
    // file is no link and passes.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) {
        *error = file.string() +
                 " is a symbolic link; the game does not follow links in its data directory (put the file "
                 "itself there)";
        return false;
    }
    return true;
}

std::optional<std::filesystem::path> SetAside(const std::filesystem::path& file, const std::string& why,
                                              std::string* error) {
    namespace fs = std::filesystem;
    const std::string base = file.string() + "." + why + "-" + UtcStamp();
    std::error_code ec;
    fs::path aside = base;
    // rename replaces an existing target silently, so a free name is sought first. A second call
    // within the same second gets "-2", then "-3". A leftover "-wal" also makes a name taken, or
    // it would end up beside a database it doesn't belong to. symlink_status lets a dangling link
    // count as taken.
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)) ||
                    fs::exists(fs::symlink_status(aside.string() + "-wal", ec));
         ++n) {
        aside = base + "-" + std::to_string(n);
    }
    if (::rename(file.c_str(), aside.c_str()) != 0) {
        *error = "cannot move " + file.string() + " aside: " + std::strerror(errno);
        return std::nullopt;
    }
    // The log and the shared memory belong to the database beside them: they move with it, or a new
    // database by the old name would read the old log.
    for (const char* companion : {"-wal", "-shm"}) {
        const fs::path from = file.string() + companion;
        // Either companion may be absent, and that is no failure.
        if (fs::exists(fs::symlink_status(from, ec)) &&
            ::rename(from.c_str(), (aside.string() + companion).c_str()) != 0) {
            *error = "cannot move " + from.string() + " aside: " + std::strerror(errno);
            return std::nullopt;
        }
    }
    return aside;
}

bool EnsurePrivateDir(const std::filesystem::path& dir, std::string* error) {
    ::umask(077);
    // The umask is already in force here, so directories made by this call start out owner-only,
    // with no moment in which others could enter. It applies to the whole process and is not
    // restored.
    if (!EnsureDir(dir, error)) {
        return false;
    }
    namespace fs = std::filesystem;
    // Comes before any mode change, so a refused directory keeps the modes it had.
    for (const char* name : kWrittenFiles) {
        if (!RefuseSymlink(dir / name, error)) {
            return false;
        }
    }
    std::error_code ec;
    const auto others = fs::perms::group_all | fs::perms::others_all;
    const fs::perms dirPerms = fs::status(dir, ec).permissions();
    // Only group and other bits count: 0755 leaves 0055 and is tightened, while 0700 or 0500 stays
    // as it is.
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
        // A link is not followed: tightening it would change the mode of whatever it points to.
        const fs::file_status status = entry.symlink_status(fileEc);
        // Subdirectories are skipped and not entered; only regular files directly in the directory
        // are tightened.
        if (fileEc || !fs::is_regular_file(status)) {
            continue;
        }
        // A file with mode 0640 leaves 0040 here and becomes 0600. Replacing the mode drops the
        // owner's execute bit as well.
        if ((status.permissions() & others) != fs::perms::none) {
            fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace | fs::perm_options::nofollow, fileEc);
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
