#pragma once
// Scrolls the main texture of its renderer's material in two directions.

#include "engine/Effects.h"

class TextureAnimation : public engine::Component {
  public:
    float speedX = 0, speedY = 0;
    float curryX = 0, curryY = 0;

    void OnFirstFrame() override;
    void OnFrame() override;
};
