/*
 * Adds speed times frame time to a running offset and writes it to the material each frame. The
 * sum starts from the material's own offset, so the texture does not jump at the start.
 */
#include "combat/TextureAnimation.h"

#include "engine/World.h"

void TextureAnimation::OnFirstFrame() {
    if (auto* renderer = GetComponent<engine::Renderer>()) {
        engine::Vec2 offset = renderer->material.mainTextureOffset();
        curryX = offset.x;
        curryY = offset.y;
    }
}

void TextureAnimation::OnFrame() {
    float dt = world().time().deltaTime;
    curryX += dt * speedX;
    curryY += dt * speedY;
    if (auto* renderer = GetComponent<engine::Renderer>()) {
        renderer->material.SetTextureOffset("_MainTex", {curryX, curryY});
    }
}
