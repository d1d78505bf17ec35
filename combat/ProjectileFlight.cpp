/*
 * Holds the stateless movement and hit test steps that projectiles call.
 */
#include "combat/ProjectileFlight.h"

namespace combat {

engine::Vec3 HomeStep(engine::Vec3 position, engine::Vec3 destination, float speed, float dt) {
    // The clamp keeps a long step from overshooting. Speed 10 and a step of 0.02 cover 0.2 of the
    // way, so 5 units left become 4.
    float t = engine::Clamp01(dt * speed);
    return position + (destination - position) * t;
}

std::optional<engine::RaycastHit> LookAhead(engine::World& world, engine::Vec3 from, engine::Vec3 direction) {
    return world.physics().Raycast(from, direction, kLookAheadLength);
}

std::string ParentName(const engine::SceneObject& object) {
    return object.parent() ? object.parent()->name() : std::string();
}

}  // namespace combat
