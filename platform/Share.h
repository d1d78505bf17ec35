#pragma once
// The share sheet's desktop stand-in: the text goes to the clipboard.

#include <string>

namespace platform {

// Puts `text` on the clipboard and returns the line that tells the player so.
std::string ShareText(const std::string& text);

inline constexpr const char* kSharedToClipboard = "Copied to the clipboard: paste it to share";

}  // namespace platform
