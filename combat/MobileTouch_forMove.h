#pragma once
// Moves its object in the ground plane by the first touch's movement on screen.

#include "engine/SceneObject.h"

class MobileTouch_forMove : public engine::Component {
  public:
    float speedModifer = 0.01f;

    void OnFirstFrame() override;
    void OnFrame() override;
};
