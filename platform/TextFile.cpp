/*
 * Loads a whole file as raw bytes, assigning the output text only on success and otherwise filling
 * the error.
 */
#include "platform/TextFile.h"

#include <fstream>
#include <sstream>

namespace platform {

bool ReadTextFile(const std::filesystem::path& file, std::string* text, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        *error = "cannot read " + file.string() + ": not a regular file";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = "cannot read " + file.string();
        return false;
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    // An empty file sets failbit on `contents`, not badbit on `in`, so it reads as empty text and
    // succeeds.
    if (in.bad()) {
        *error = "cannot read " + file.string();
        return false;
    }
    *text = contents.str();
    return true;
}

}  // namespace platform
