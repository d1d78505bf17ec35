#pragma once
// The sound manager object of a scene: a music source, four effect sources and the game's clips.

#include "engine/World.h"
#include "screens/SoundManager.h"

namespace content {

SoundManager* MakeSoundManager(engine::World& world);

}  // namespace content
