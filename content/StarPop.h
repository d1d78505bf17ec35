#pragma once
// The level-complete star's animation: each time its animator is told "Show" the star pops in
// from nothing with an overshoot.

#include "engine/Component.h"

class StarPop : public engine::Component {
  public:
    void OnFrame() override;

  private:
    std::size_t seen_ = 0;
};
