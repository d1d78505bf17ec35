#pragma once
// Gives the button on the same object its click sound (effect source 3, clip 0).

#include "engine/Component.h"

class ButtonSound : public engine::Component {
  public:
    void OnFirstFrame() override;

  private:
    void Click();
};
