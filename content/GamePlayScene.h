#pragma once
// The level scene "GamePlay": level loop, pages, steering layer, camera and the level content.

#include "engine/World.h"

namespace content {

void BuildGamePlay(engine::World& world);

}  // namespace content
