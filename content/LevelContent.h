#pragma once
// The fighting side of the level scene: the squad, the camera follower and the level layouts.

#include "core/GameManager.h"
#include "engine/Joystick.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

namespace content {

// Creates the squad and the camera follower and fills `gameManager.Levels` from the layout files
// in AssetsDir()/levels. False (with the reason logged) when a layout file cannot be read; nothing
// is created then and the level does not start.
bool PopulateGamePlay(engine::World& world, GameManager& gameManager, engine::Joystick& joystick,
                      engine::SceneObject& camera);

}  // namespace content
