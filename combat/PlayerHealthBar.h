#pragma once
// A floating bar showing the squad's health as a fill (a fraction above 1 shows full), turned toward the
// camera after every frame.

#include "engine/SceneObject.h"
#include "engine/Widgets.h"

class PlayerHealthBar : public engine::Component {
  public:
    engine::Ref<engine::Image> foregroundImage;

    void OnCreate() override;
    void OnAfterFrame() override;
    void HandelHealthCanged(float pct);

  private:
    engine::Ref<engine::SceneObject> camera_;
};
