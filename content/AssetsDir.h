#pragma once
// Where the game's data files live: $PEBBLE_ASSETS, else an "assets" folder beside or above the
// executable, else the source tree's.

#include <filesystem>

namespace content {

std::filesystem::path AssetsDir();

}  // namespace content
