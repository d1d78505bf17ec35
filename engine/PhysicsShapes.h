#pragma once
// World-space shapes of colliders and the exact tests between them: overlap with penetration, and
// ray hits. Used by the physics step and ray casts; shapes are built from the live transforms.

#include <array>
#include <optional>

#include "engine/Math.h"
#include "engine/Physics.h"

namespace engine::shapes {

// A collider in world space. Spheres are capsules with a zero-length segment; 2D shapes use x-y only.
struct Shape {
    ColliderShape kind = ColliderShape::Box;
    Vec3 center{};
    // Box: unit axes and half extents. Box2D: axes[0], axes[1] in the x-y plane.
    Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 half{};
    // Capsule and sphere: segment ends. Circle2D: center only.
    Vec3 a{}, b{};
    float radius = 0;

    bool isBox() const { return kind == ColliderShape::Box || kind == ColliderShape::Box2D; }
};

Shape Make(const Collider& c);
// The collider's own settings that shape it (centre, sizes, radius, axis): the shape is the same
// while these and the transform's world values are.
using Settings = std::array<float, 8>;
Settings SettingsOf(const Collider& c);
Bounds BoundsOf(const Shape& s);

// Overlap of two shapes of the same dimension. `normal` points from b toward a: moving a by
// normal * depth separates them. Touching counts (depth near 0).
struct Contact {
    Vec3 normal{};
    float depth = 0;
    Vec3 point{};
};
std::optional<Contact> Overlap(const Shape& a, const Shape& b, float slop);

// Ray against a 3D shape; `direction` is normalised. Nothing when the origin is inside.
struct RayHit {
    float distance = 0;
    Vec3 normal{};
};
std::optional<RayHit> Ray(const Shape& s, Vec3 origin, Vec3 direction, float maxDistance);

}  // namespace engine::shapes
