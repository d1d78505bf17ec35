#pragma once
// Registers every scene of the game with a world.

#include "engine/World.h"

namespace content {

void RegisterScenes(engine::World& world);

// Build index of the level scene "GamePlay".
constexpr int kGamePlayIndex = 2;

}  // namespace content
