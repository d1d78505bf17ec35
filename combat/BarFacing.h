#pragma once
// Turns a floating health bar so its front faces the main camera.

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"

namespace combat {

// `camera` caches the camera object between calls; it is looked up again once it is gone.
void FaceMainCamera(engine::World& world, engine::Transform& bar, engine::Ref<engine::SceneObject>& camera);

}  // namespace combat
