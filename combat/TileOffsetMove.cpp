/*
 * Advances a horizontal offset with time and writes it to the chosen material, holding the
 * vertical offset at 0.
 */
#include "combat/TileOffsetMove.h"

#include "engine/World.h"

void TileOffsetMove::OnFirstFrame() {
    if (!thisMat) {
        thisMat = GetComponent<engine::Renderer>();
    }
}

void TileOffsetMove::OnFrame() {
    // At speed 0.5 the offset grows by 1 in two seconds.
    offsetChange += world().time().deltaTime * speed;
    if (engine::Renderer* renderer = thisMat.get()) {
        renderer->material.SetMainTextureOffset({offsetChange, 0});
    }
}
