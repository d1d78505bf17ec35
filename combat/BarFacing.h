#pragma once
// Turns a floating health bar so its front faces the main camera.

#include "engine/Transform.h"
#include "engine/World.h"

namespace combat {

void FaceMainCamera(engine::World& world, engine::Transform& bar);

}  // namespace combat
