#pragma once
// The first scene's starter: hands over to scene 1 at its first frame.

#include "engine/Component.h"

class XMLMenu : public engine::Component {
  public:
    void OnFirstFrame() override;
};
