#pragma once
// World-space shapes of colliders and the exact tests between them: overlap with penetration, and
// ray hits. Used by the physics step and ray casts; shapes are built from the live transforms.

#include <array>
#include <cstring>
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
// while these and the transform's world values are. Inline: read for every collider at each refresh.
using Settings = std::array<float, 8>;
inline Settings SettingsOf(const Collider& c) {
    Settings out{c.center.x, c.center.y, c.center.z, 0, 0, 0, 0, 0};
    switch (c.shape()) {
        case ColliderShape::Box: {
            const auto& box = static_cast<const BoxCollider&>(c);
            out[3] = box.size.x;
            out[4] = box.size.y;
            out[5] = box.size.z;
            break;
        }
        case ColliderShape::Sphere:
            out[3] = static_cast<const SphereCollider&>(c).radius;
            break;
        case ColliderShape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            out[3] = cap.radius;
            out[4] = cap.height;
            out[5] = static_cast<float>(cap.direction);
            break;
        }
        case ColliderShape::Box2D: {
            const auto& box = static_cast<const BoxCollider2D&>(c);
            out[3] = box.size.x;
            out[4] = box.size.y;
            break;
        }
        case ColliderShape::Circle2D:
            out[3] = static_cast<const CircleCollider2D&>(c).radius;
            break;
    }
    return out;
}

// Settings equal as floats, element by element (what == on the arrays says: NaN unequal, -0 equal
// to 0), four at a time: the physics asks this of every collider at each refresh.
inline bool SameSettings(const Settings& a, const Settings& b) {
    using Floats = float __attribute__((vector_size(16)));
    using Flags = int __attribute__((vector_size(16)));
    Floats a0, a1, b0, b1;
    std::memcpy(&a0, a.data(), sizeof a0);
    std::memcpy(&a1, a.data() + 4, sizeof a1);
    std::memcpy(&b0, b.data(), sizeof b0);
    std::memcpy(&b1, b.data() + 4, sizeof b1);
    const Flags same = (a0 == b0) & (a1 == b1);
    return (same[0] & same[1] & same[2] & same[3]) != 0;
}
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
