#pragma once
// Scrolls a material's main texture sideways at a steady speed (conveyor and water strips).

#include "engine/Effects.h"

class TileOffsetMove : public engine::Component {
  public:
    // The renderer whose material scrolls; this object's own when left empty.
    engine::Ref<engine::Renderer> thisMat;
    float offsetChange = 0;
    float speed = 0.5f;

    void OnFirstFrame() override;
    void OnFrame() override;
};
