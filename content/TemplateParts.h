#pragma once
// Small building blocks of the combat templates: visible shapes, muzzles with their effects.

#include <string>

#include "engine/Effects.h"
#include "engine/Widgets.h"
#include "engine/World.h"

namespace content {

// Colours the viewer draws the combat objects in.
namespace palette {
inline constexpr engine::Color kLeader{0.15f, 0.35f, 0.95f, 1};
inline constexpr engine::Color kUnit{0.3f, 0.8f, 0.35f, 1};
inline constexpr engine::Color kGunner{0.95f, 0.6f, 0.15f, 1};
inline constexpr engine::Color kLaser{0.55f, 0.4f, 0.95f, 1};
inline constexpr engine::Color kBox{0.55f, 0.36f, 0.2f, 1};
inline constexpr engine::Color kEnemy{0.9f, 0.15f, 0.1f, 1};
// Soldiers that run in from the side: the enemies' red turned hot pink, so they stand apart.
inline constexpr engine::Color kFlanker{1, 0.2f, 0.6f, 1};
inline constexpr engine::Color kProjectile{1, 0.92f, 0.016f, 1};
// Moving blades: a warning yellow-black that neither side wears.
inline constexpr engine::Color kHazard{0.98f, 0.78f, 0.05f, 1};
inline constexpr engine::Color kWall{0.45f, 0.45f, 0.5f, 1};
inline constexpr engine::Color kGround{0.35f, 0.5f, 0.3f, 1};
}  // namespace palette

engine::Renderer* AddShape(engine::SceneObject& object, engine::ShapeKind shape, engine::Vec3 size,
                           engine::Color color);
// The same, drawn as the viewer's model `model` (its silhouette; the shape stays its bounds).
engine::Renderer* AddModel(engine::SceneObject& object, const std::string& model, engine::ShapeKind shape,
                           engine::Vec3 size, engine::Color color);

// A muzzle child at `localPosition` with two particle systems (flash and smoke) and a light that
// stays off until the first shot.
struct Muzzle {
    engine::SceneObject* point;
    engine::ParticleSystem* flash;
    engine::ParticleSystem* smoke;
    engine::Light* light;
};
Muzzle AddMuzzle(engine::SceneObject& parent, engine::Vec3 localPosition);

// A floating health bar child; returns its fill image.
engine::Image* AddBarImage(engine::SceneObject& bar, engine::Color color);

}  // namespace content
