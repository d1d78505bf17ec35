/*
 * Copies the text to the clipboard and returns a fixed confirmation line.
 */
#include "platform/Share.h"

#include "platform/Device.h"

namespace platform {

std::string ShareText(const std::string& text) {
    SetClipboard(text);
    return kSharedToClipboard;
}

}  // namespace platform
