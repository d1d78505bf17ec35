#include "engine/Physics.h"

// Placeholder until the physics layer lands: no contacts, no hits.

namespace engine {

struct Physics::Impl {};

Physics::Physics(World& world) : world_(world), impl_(std::make_unique<Impl>()) {}
Physics::~Physics() = default;
void Physics::Simulate(float) {}
std::optional<RaycastHit> Physics::Raycast(Vec3, Vec3, float) const { return std::nullopt; }
void Physics::Register(Collider&) {}
void Physics::Unregister(Collider&) {}
Physics& Physics::Of(World& world) { return world.physics(); }

Rigidbody* Collider::attachedRigidbody() const { return object().GetComponentInParent<Rigidbody>(); }
void Collider::OnEnable() { world().physics().Register(*this); }
void Collider::OnDisable() { world().physics().Unregister(*this); }
Bounds BoxCollider::WorldBounds() const { return {}; }
Bounds SphereCollider::WorldBounds() const { return {}; }
Bounds CapsuleCollider::WorldBounds() const { return {}; }
Bounds BoxCollider2D::WorldBounds() const { return {}; }
Bounds CircleCollider2D::WorldBounds() const { return {}; }
void Rigidbody::SetKinematic(bool kinematic) { isKinematic = kinematic; }

}  // namespace engine
