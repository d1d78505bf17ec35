#include "engine/Transform.h"

#include "engine/SceneObject.h"

namespace engine {
namespace {

Vec3 SafeInverse(Vec3 s) {
    auto inv = [](float v) { return std::abs(v) > 1e-9f ? 1.0f / v : 0.0f; };
    return {inv(s.x), inv(s.y), inv(s.z)};
}

}  // namespace

Vec3 Transform::position() const {
    const SceneObject* parent = owner_.parent();
    return parent ? parent->transform().TransformPoint(localPosition_) : localPosition_;
}

Quat Transform::rotation() const {
    const SceneObject* parent = owner_.parent();
    return parent ? parent->transform().rotation() * localRotation_ : localRotation_;
}

Vec3 Transform::lossyScale() const {
    const SceneObject* parent = owner_.parent();
    return parent ? Scale(parent->transform().lossyScale(), localScale_) : localScale_;
}

void Transform::SetPosition(Vec3 world) {
    const SceneObject* parent = owner_.parent();
    localPosition_ = parent ? parent->transform().InverseTransformPoint(world) : world;
}

void Transform::SetRotation(Quat world) {
    const SceneObject* parent = owner_.parent();
    localRotation_ = (parent ? parent->transform().rotation().Inverse() * world : world).Normalized();
}

void Transform::LookAt(Vec3 target, Vec3 worldUp) {
    Vec3 direction = target - position();
    if (direction.SqrLength() < 1e-12f) {
        return;
    }
    SetRotation(Quat::LookRotation(direction, worldUp));
}

void Transform::Rotate(Vec3 axis, float degrees, bool worldSpace) {
    if (worldSpace) {
        SetRotation(Quat::AngleAxis(degrees, axis) * rotation());
    } else {
        SetLocalRotation(localRotation_ * Quat::AngleAxis(degrees, axis));
    }
}

Vec3 Transform::TransformPoint(Vec3 local) const {
    return position() + rotation() * Scale(lossyScale(), local);
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    return Scale(SafeInverse(lossyScale()), rotation().Inverse() * (world - position()));
}

}  // namespace engine
