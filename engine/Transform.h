#pragma once
// Position, rotation and scale of a scene object, local to its parent; world values are derived.

#include "engine/Math.h"

namespace engine {

class SceneObject;

class Transform {
  public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    void SetLocalPosition(Vec3 p) { localPosition_ = p; }
    void SetLocalRotation(Quat q) { localRotation_ = q.Normalized(); }
    void SetLocalScale(Vec3 s) { localScale_ = s; }
    Vec3 localEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalEulerAngles(Vec3 degrees) { SetLocalRotation(Quat::Euler(degrees)); }

    Vec3 position() const;
    Quat rotation() const;
    // Product of the scales down the hierarchy (exact while no parent is rotated and scaled unevenly).
    Vec3 lossyScale() const;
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

  private:
    SceneObject& owner_;
    Vec3 localPosition_{};
    Quat localRotation_ = Quat::Identity();
    Vec3 localScale_ = Vec3::One();
};

}  // namespace engine
