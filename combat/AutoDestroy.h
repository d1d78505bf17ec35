#pragma once
// Removes its object a fixed time after its first frame (muzzle flashes, hit sparks).

#include "engine/SceneObject.h"

class AutoDestroy : public engine::Component {
  public:
    float duration = 5;
    void OnFirstFrame() override;
};
