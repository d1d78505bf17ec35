#pragma once
// Put on a page that covers the level (Settings, Upgrades): while the page is open during a level,
// the level's root is held, so nothing in the level fires, moves or dies; the page's own tweens,
// routines and delayed calls run on. Outside a level it does nothing.

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"

class LevelHold : public engine::Component {
  public:
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Ref<engine::SceneObject> held_;
};
