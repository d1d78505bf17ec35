#pragma once
// Reads level layout files (JSON), checking every field; a file that cannot be used is refused with
// a message naming the file and the field.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "content/LevelLayout.h"

namespace content {

struct LayoutResult {
    std::optional<LevelLayout> layout;
    std::string error;  // set when layout is empty
};

// Parses layout text; `source` names it in error messages.
LayoutResult ParseLayout(const std::string& text, const std::string& source);
LayoutResult LoadLayoutFile(const std::filesystem::path& file);

struct LayoutSet {
    std::vector<LevelLayout> layouts;  // in file-name order
    std::string error;                 // the first refusal; layouts is then empty
};
// Every "*.json" file of `dir`, in file-name order.
LayoutSet LoadLayoutDir(const std::filesystem::path& dir);

}  // namespace content
