#pragma once
// The pilot's economy tour (`--autoplay=economy`): once signed in, in the main menu and through
// its buttons as a player would, it spins the wheel once, takes one follow reward and withdraws.
// It stands in for the browser and the player on the sandbox's account-link page, handing the
// redirect back to the game as a deep link through the data directory's link socket. One line
// per action on stdout.

#include <filesystem>
#include <ostream>

#include "engine/World.h"

namespace app {

// 0 when every step could be taken (a refusal by the server is a result, not a failure).
int RunEconomyTour(engine::World& world, const std::filesystem::path& dataDir, std::ostream& out);

}  // namespace app
