#pragma once
// Drag an object with a collider under the pointer, keeping its screen depth and grab offset.

#include "engine/SceneObject.h"

class touch3 : public engine::Component {
  public:
    engine::Vec3 mOffset{};
    float mZCoord = 0;

    void OnFrame() override;

  private:
    engine::Vec3 PointerWorld() const;
    bool dragging_ = false;
};
