#pragma once
// The flight rule every projectile shares: close a fixed fraction of the remaining distance each
// physics step, then look a short way ahead with a ray for something to hit.

#include <optional>

#include "engine/Math.h"
#include "engine/Physics.h"

namespace combat {

// Projectiles still flying after this long are removed.
inline constexpr float kProjectileLifeSeconds = 3.0f;
// Length of the look-ahead ray.
inline constexpr float kLookAheadLength = 0.2f;

// Position after one homing step: the fraction dt * speed (limited to 0..1) of the way to `destination`.
engine::Vec3 HomeStep(engine::Vec3 position, engine::Vec3 destination, float speed, float dt);

// The first solid collider within the look-ahead length along `direction`.
std::optional<engine::RaycastHit> LookAhead(engine::World& world, engine::Vec3 from, engine::Vec3 direction);

// Name of the object's parent, or empty text when it has none (log lines carry it).
std::string ParentName(const engine::SceneObject& object);

}  // namespace combat
