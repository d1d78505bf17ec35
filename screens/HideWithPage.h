#pragma once
// Panels that live on a surviving object but belong to one page: when the page goes (hidden, or
// its scene unloaded) they are hidden too, so the menu's tournament tutorial never shows over a
// level. Each panel is found when the page goes (the surviving copy, not the one a reload made).

#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/SceneObject.h"

class HideWithPage : public engine::Component {
  public:
    std::vector<std::function<engine::SceneObject*()>> panels;
    void OnDisable() override;
};
