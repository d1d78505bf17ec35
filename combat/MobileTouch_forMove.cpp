/*
 * Shifts the object by the first touch's screen delta, with screen y mapped to world z and the
 * height kept.
 */
#include "combat/MobileTouch_forMove.h"

#include "engine/World.h"

void MobileTouch_forMove::OnFirstFrame() {
    speedModifer = 0.01f;
}

void MobileTouch_forMove::OnFrame() {
    const engine::Input& input = world().input();
    if (input.touchCount() == 0 || !input.touches.front().moved) {
        return;
    }
    engine::Vec2 delta = input.touches.front().deltaPosition;
    engine::Vec3 p = transform().position();
    // The delta is a distance, not a speed, so no frame time enters: a delta of 50 moves 0.5
    // units.
    transform().SetPosition({p.x + delta.x * speedModifer, p.y, p.z + delta.y * speedModifer});
}
