/*
 * Compares the tint with last frame's by squared channel distance and searches for a light only on
 * a change.
 */
#include "combat/Colorizer.h"

#include "engine/SceneObject.h"

void Colorizer::OnFrame() {
    auto sq = [](float a, float b) { return (a - b) * (a - b); };
    float change = sq(TintColor.r, oldColor.r) + sq(TintColor.g, oldColor.g) + sq(TintColor.b, oldColor.b) +
                   sq(TintColor.a, oldColor.a);
    // A shift of 0.001 in one channel squares to 1e-6 and passes.
    if (change >= 1e-10f) {
        if (auto* light = object().GetComponentInChildren<engine::Light>(true)) {
            light->color = TintColor;
        }
    }
    oldColor = TintColor;
}
