#pragma once
// Position, rotation and scale of a scene object, local to its parent; world values are derived.
// The world values are kept until this transform or an ancestor changes (or the object moves to
// another parent), computed by the same expressions as from scratch, so they read the same.

#include <cstdint>

#include "engine/Math.h"

namespace engine {

class SceneObject;

class Transform {
  public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    void SetLocalPosition(Vec3 p) {
        localPosition_ = p;
        Changed();
    }
    void SetLocalRotation(Quat q) {
        localRotation_ = q.Normalized();
        Changed();
    }
    void SetLocalScale(Vec3 s) {
        localScale_ = s;
        Changed();
    }
    Vec3 localEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalEulerAngles(Vec3 degrees) { SetLocalRotation(Quat::Euler(degrees)); }

    Vec3 position() const {
        Fresh();
        return position_;
    }
    Quat rotation() const {
        Fresh();
        return rotation_;
    }
    // Product of the scales down the hierarchy (exact while no parent is rotated and scaled unevenly).
    Vec3 lossyScale() const {
        Fresh();
        return lossyScale_;
    }
    void SetPosition(Vec3 world);
    void SetRotation(Quat world);
    Vec3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetEulerAngles(Vec3 degrees) { SetRotation(Quat::Euler(degrees)); }

    Vec3 forward() const { return rotation() * Vec3::Forward(); }
    Vec3 right() const { return rotation() * Vec3::Right(); }
    Vec3 up() const { return rotation() * Vec3::Up(); }

    void Translate(Vec3 worldDelta) { SetPosition(position() + worldDelta); }
    // Turns the object so that its forward points at `target`.
    void LookAt(Vec3 target, Vec3 worldUp = Vec3::Up());
    // Rotates by `degrees` about `axis`: in world space when `worldSpace`, else about the object's own axis.
    void Rotate(Vec3 axis, float degrees, bool worldSpace = false);
    void Rotate(Vec3 eulerDegrees) { SetLocalRotation(localRotation_ * Quat::Euler(eulerDegrees)); }

    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec3 TransformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 InverseTransformDirection(Vec3 world) const { return rotation().Inverse() * world; }

    SceneObject& object() const { return owner_; }

    // Changes whenever the world values may have changed (this transform, an ancestor or the parent).
    std::uint32_t version() const { return version_; }
    // The world values of this transform and of its subtree are to be derived again.
    void Changed() {
        if (!stale_) {
            MarkStale();
        }
    }

  private:
    void Fresh() const {
        if (stale_) {
            Derive();
        }
    }
    void Derive() const;
    void MarkStale();

    SceneObject& owner_;
    Vec3 localPosition_{};
    Quat localRotation_ = Quat::Identity();
    Vec3 localScale_ = Vec3::One();
    // Derived world values; a stale transform's subtree is stale too.
    mutable bool stale_ = true;
    mutable Vec3 position_{};
    mutable Quat rotation_ = Quat::Identity();
    mutable Vec3 lossyScale_ = Vec3::One();
    std::uint32_t version_ = 0;
};

}  // namespace engine
