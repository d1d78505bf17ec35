#pragma once
// Where the game keeps its files (settings, analytics, log) on this machine.

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The override when given; else $XDG_DATA_HOME/pebble-legion when that is set and absolute;
// else $HOME/.local/share/pebble-legion.
std::filesystem::path ResolveDataDir(const std::optional<std::filesystem::path>& override);

// Creates `dir` and its parents as needed. False with *error naming the path when that fails
// or when something other than a directory is in the way.
bool EnsureDir(const std::filesystem::path& dir, std::string* error);

// The game's data directory holds the account's credential: it is made owner-only (0700) and its
// files 0600. An existing directory or file that others could read is tightened, with a warning.
// Files created later by this process are owner-only too (the process umask becomes 077).
// A file the game writes that is a symbolic link is refused (false, *error naming it): a link
// would let the game write, or change the mode of, a file outside the directory. Other links are
// left alone and never followed.
bool EnsurePrivateDir(const std::filesystem::path& dir, std::string* error);

// *error naming `file` when it is a symbolic link; false then. An absent file is fine.
bool RefuseSymlink(const std::filesystem::path& file, std::string* error);

// Renames `file` (with its SQLite companions "-wal" and "-shm", when there) to
// "<file>.<why>-<UTC time>", never over another file, so that what it held can still be looked at.
// The new name, or nullopt with *error set.
std::optional<std::filesystem::path> SetAside(const std::filesystem::path& file, const std::string& why,
                                              std::string* error);

}  // namespace platform
