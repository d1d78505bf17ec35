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

}  // namespace platform
