#pragma once
// Marks the point on the squad that enemy projectiles fly to.

#include "engine/SceneObject.h"

class BulletDetector : public engine::Component {
  public:
    engine::Ref<engine::SceneObject> bulletdetectObj;
};
