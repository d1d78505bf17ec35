/*
 * Subscribes to the owning Health when created, so later changes set the fill; the bar turns to
 * the camera after the frame.
 */
#include "combat/HealtBar.h"

#include "combat/BarFacing.h"
#include "combat/Health.h"

void HealtBar::OnCreate() {
    if (auto* health = object().GetComponentInParent<Health>()) {
        health->OnHealthPctChanged.Add(this, &HealtBar::HandelHealthCanged);
    }
}

void HealtBar::HandelHealthCanged(float pct) {
    // Overkill makes pct negative, -0.2 for example; the clamp shows an empty bar.
    foregroundImage.With([pct](engine::Image& image) { image.fillAmount = engine::Clamp01(pct); });
}

void HealtBar::OnAfterFrame() {
    combat::FaceMainCamera(world(), transform(), camera_);
}
