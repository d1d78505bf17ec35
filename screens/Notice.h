#pragma once
// Short messages for the player from the screens ("Not enough coins"). The message facility lives
// in a layer above the screens, so the scene's wiring connects it here at start; with nothing
// connected a message is only logged.

#include <functional>
#include <string>

namespace Notice {

using Sink = std::function<void(const std::string& text)>;
// Replaces the receiver of messages (empty: none).
void Connect(Sink sink);
void Post(const std::string& text);

}  // namespace Notice
