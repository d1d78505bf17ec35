#pragma once
// Scrolls a material's main texture sideways at a steady speed (conveyor and water strips).

#include "engine/Effects.h"

class TileOffsetMove : public engine::Component {
  public:
    // The material to scroll; by default the one of this object's renderer.
    engine::Material* thisMat = nullptr;
    float offsetChange = 0;
    float speed = 0.5f;

    void OnFirstFrame() override;
    void OnFrame() override;
};
