#pragma once
// Reading a whole small file (settings, reminders) without letting a bad path throw.

#include <filesystem>
#include <string>

namespace platform {

// Reads `file` into *text. False with *error set (naming the file) when it is not a regular file
// or cannot be read.
bool ReadTextFile(const std::filesystem::path& file, std::string* text, std::string* error);

}  // namespace platform
