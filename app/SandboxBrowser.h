#pragma once
// The pilot's stand-in for the browser and the player on the sandbox's login pages: it fetches a
// page, submits its form as approved, and returns where the sandbox redirects (the deep link back
// into the game). Only pages on loopback are visited.

#include <optional>
#include <string>

namespace app {

// The redirect target after approving the login page at `pageUrl`; nullopt with *error otherwise.
std::optional<std::string> ApproveSandboxLogin(const std::string& pageUrl, std::string* error);

}  // namespace app
