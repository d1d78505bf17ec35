#pragma once
// Physics: bodies, colliders (3D box / sphere / capsule, 2D box / circle), contacts and ray casts.
// One fixed step at a time, driven by World::Step. Projectiles carry no collider: they find what
// they hit by ray.
//
// Rules the game relies on:
// - solid contacts report collision enter to the components of both objects; a kinematic body
//   touching a static collider reports nothing;
// - a body that turns from kinematic to moved-by-physics while touching a solid reports collision
//   enter for that contact at its next physics step;
// - trigger colliders report enter and exit; ray casts ignore triggers;
// - a ray that starts inside a collider does not hit that collider;
// - dynamic bodies are pushed out of static solids, so walls bound the squad.
//
// Contacts are tracked per pair of colliders and re-evaluated at every step. A collider's body is
// the Rigidbody on its object or the nearest ancestor; it moves with that body, and colliders of
// one body never meet each other. Callbacks go to the active-and-enabled components of the
// collider's own object and, when the body sits on another object (a leader with colliders on its
// children), to those of the body's object too; the side whose collider was enabled first hears of
// a contact first. Solid pairs report only when at least one side is moved by physics; trigger
// pairs report whatever bodies they have. A collider that is disabled or destroyed leaves its
// contacts without an exit, and nothing more is delivered about it once a callback destroys it.
// Boxes are oriented and scaled by the object (exact for uniform or unrotated parents' scale).
// Ray casts find colliders where they stood at the start of the current pass (or the last
// SyncTransforms or registration), give or take a small margin; the hit itself is exact.
// Between steps only what moved is derived again: colliders no body moves stay in a grid kept from
// step to step, and those on bodies go into one made again when one of them changed; a collider's
// world shape is kept while its transform and settings are unchanged.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/World.h"

namespace engine {

class Rigidbody;

// Axis-aligned box in world space.
struct Bounds {
    Vec3 min, max;
    bool Intersects(const Bounds& o) const {
        return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y &&
               min.z <= o.max.z && max.z >= o.min.z;
    }
};

enum class ColliderShape : unsigned char { Box, Sphere, Capsule, Box2D, Circle2D };

class Collider : public Component {
  public:
    bool isTrigger = false;
    // Offset of the shape from the object's origin, in the object's local space.
    Vec3 center{};

    // The body on this object or the nearest ancestor; null for a static collider.
    Rigidbody* attachedRigidbody() const;
    virtual bool is2D() const { return false; }
    virtual Bounds WorldBounds() const = 0;
    ColliderShape shape() const { return shape_; }

    void OnEnable() override;
    void OnDisable() override;

  protected:
    explicit Collider(ColliderShape shape) : shape_(shape) {}

  private:
    friend class Physics;
    ColliderShape shape_;
    // Registration with the physics: 0 while not registered; ids are never reused.
    std::uint32_t physicsId_ = 0;
    std::uint32_t physicsIndex_ = 0;
};

class BoxCollider : public Collider {
  public:
    BoxCollider() : Collider(ColliderShape::Box) {}
    Vec3 size = Vec3::One();
    Bounds WorldBounds() const override;
};

class SphereCollider : public Collider {
  public:
    SphereCollider() : Collider(ColliderShape::Sphere) {}
    float radius = 0.5f;
    Bounds WorldBounds() const override;
};

// A capsule along the local axis `direction` (0 = x, 1 = y, 2 = z).
class CapsuleCollider : public Collider {
  public:
    CapsuleCollider() : Collider(ColliderShape::Capsule) {}
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;
    Bounds WorldBounds() const override;
};

// 2D colliders live in the x-y plane; they only meet other 2D colliders.
class BoxCollider2D : public Collider {
  public:
    BoxCollider2D() : Collider(ColliderShape::Box2D) {}
    Vec2 size{1, 1};
    bool is2D() const override { return true; }
    Bounds WorldBounds() const override;
};

class CircleCollider2D : public Collider {
  public:
    CircleCollider2D() : Collider(ColliderShape::Circle2D) {}
    float radius = 0.5f;
    bool is2D() const override { return true; }
    Bounds WorldBounds() const override;
};

class Rigidbody : public Component {
  public:
    // A kinematic body moves only when its transform is set; physics does not push it.
    bool isKinematic = false;
    bool useGravity = false;
    Vec3 velocity{};
    void SetKinematic(bool kinematic);

    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class Physics;
    bool registered_ = false;
    std::uint32_t physicsIndex_ = 0;
};

struct RaycastHit {
    Collider* collider = nullptr;
    Vec3 point{};
    Vec3 normal{};
    float distance = 0;
    SceneObject& object() const { return collider->object(); }
};

struct Collision {
    // The other side of the contact.
    Collider* collider = nullptr;
    Vec3 point{};
    SceneObject& object() const { return collider->object(); }
};

class Physics {
  public:
    explicit Physics(World& world);
    ~Physics();

    void Simulate(float dt);

    // The first solid collider hit within `maxDistance` along `direction` (need not be normalised).
    std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance) const;

    void Register(Collider& c);
    void Unregister(Collider& c);
    void Register(Rigidbody& body);
    void Unregister(Rigidbody& body);
    // Makes the next ray cast read every collider where it stands now (after moving objects by code
    // within one pass).
    void SyncTransforms();
    // A collider's body may have changed (an object re-parented, a body added or destroyed).
    void BodiesMayHaveChanged();

    // The physics of a world (installed by World).
    static Physics& Of(World& world);

  private:
    struct Impl;
    World& world_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
