#include "combat/TileOffsetMove.h"

#include "engine/World.h"

void TileOffsetMove::OnFirstFrame() {
    if (!thisMat) {
        if (auto* renderer = GetComponent<engine::Renderer>()) {
            thisMat = &renderer->material;
        }
    }
}

void TileOffsetMove::OnFrame() {
    offsetChange += world().time().deltaTime * speed;
    if (thisMat) {
        thisMat->SetMainTextureOffset({offsetChange, 0});
    }
}
