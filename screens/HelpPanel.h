#pragma once
// The first level's help panel; hides itself when asked.

#include "engine/Component.h"

class HelpPanel : public engine::Component {
  public:
    void DisbleAuto();
};
