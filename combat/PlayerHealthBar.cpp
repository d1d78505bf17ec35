/*
 * Listens to the health pool found on its object or above and copies each announced fraction into
 * the image's fill.
 */
#include "combat/PlayerHealthBar.h"

#include "combat/BarFacing.h"
#include "combat/PlayerHealthNew.h"

void PlayerHealthBar::OnCreate() {
    if (auto* health = object().GetComponentInParent<PlayerHealthNew>()) {
        health->OnHealthPctChanged.Add(this, &PlayerHealthBar::HandelHealthCanged);
    }
}

void PlayerHealthBar::HandelHealthCanged(float pct) {
    // The fraction can leave 0..1: a pool of -2 out of 100 gives -0.02, shown as empty.
    foregroundImage.With([pct](engine::Image& image) { image.fillAmount = engine::Clamp01(pct); });
}

void PlayerHealthBar::OnAfterFrame() {
    combat::FaceMainCamera(world(), transform(), camera_);
}
