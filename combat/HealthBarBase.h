#pragma once
// A floating bar showing a health pool as a fill (a fraction above 1 shows full), turned toward the
// camera after every frame. `HealthT` is the pool it listens to, found on its object or above.

#include "combat/BarFacing.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"

template <class HealthT>
class HealthBarBase : public engine::Component {
  public:
    engine::Ref<engine::Image> foregroundImage;

    void OnCreate() override {
        if (auto* health = object().template GetComponentInParent<HealthT>()) {
            health->OnHealthPctChanged.Add(this, &HealthBarBase::HandelHealthCanged);
        }
    }
    void OnAfterFrame() override { combat::FaceMainCamera(world(), transform(), camera_); }
    void HandelHealthCanged(float pct) {
        foregroundImage.With([pct](engine::Image& image) { image.fillAmount = engine::Clamp01(pct); });
    }

  private:
    engine::Ref<engine::SceneObject> camera_;
};
