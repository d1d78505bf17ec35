#pragma once
// The pages of the level scene, each with its component and its buttons bound.

#include "core/UiHandler.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

namespace content {

// Fills every page slot of `ui` (the in-game page is `ingame`, already made).
void BuildGamePlayPages(engine::World& world, UiHandler& ui, engine::SceneObject& ingame);

}  // namespace content
