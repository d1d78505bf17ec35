#pragma once
// The online part of the main menu: the backend controller's surviving object, the loading
// overlay, the name, earn-sats and referral dialogs, the header bar and profile strip, the
// leaderboard, the tournament panel and the withdraw screen.

#include "engine/World.h"

namespace content {

// Built after the menu page (so its dialogs draw over it) and before the menu's loading cover.
void BuildOnlineMenu(engine::World& world);

}  // namespace content
