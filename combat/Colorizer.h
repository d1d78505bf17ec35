#pragma once
// Tints the first light of its object (or of its children) whenever the tint colour changes.

#include "engine/Effects.h"

class Colorizer : public engine::Component {
  public:
    engine::Color TintColor = engine::Color::White();
    engine::Color oldColor = engine::Color::White();

    void OnFrame() override;
};
