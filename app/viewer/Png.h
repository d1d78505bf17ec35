#pragma once
// Writes 8-bit RGBA images as PNG files (the screenshots of `pebble --screenshot`).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace viewer {

// Pixels row by row from the top, 4 bytes each (r, g, b, a).
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* At(int x, int y) const {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

std::vector<std::uint8_t> EncodePng(const Pixels& image);
// Returns false and sets *error when the file cannot be written.
bool WritePng(const std::filesystem::path& path, const Pixels& image, std::string* error);

}  // namespace viewer
