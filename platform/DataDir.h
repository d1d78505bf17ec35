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
bool EnsurePrivateDir(const std::filesystem::path& dir, std::string* error);

}  // namespace platform
