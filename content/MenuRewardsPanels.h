#pragma once
// The reward panels of the main menu: the lucky wheel, the follow links, sharing and invites, the
// lock and the account link on the withdraw screen, the wallet screen, the network clock and the
// no-connection panel. Built after the online menu, whose placeholder panels they replace.

#include "engine/World.h"

namespace content {

void BuildRewardsPanels(engine::World& world);

}  // namespace content
