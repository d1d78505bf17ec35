/*
 * Derives world position, rotation and scale from the local values on demand, and turns
 * world-space writes back into local ones. A change marks the transform and its descendants stale;
 * the next read goes up through stale ancestors and computes afresh. The local values are the ones
 * that count, so the world setters convert through the parent before storing.
 */
#include "engine/Transform.h"

#include "engine/SceneObject.h"

namespace engine {
namespace {

// An axis squashed to about zero gives 0, not infinity, so a point taken through the inverse lands
// at local 0 on that axis.
Vec3 SafeInverse(Vec3 s) {
    auto inv = [](float v) { return std::abs(v) > 1e-9f ? 1.0f / v : 0.0f; };
    return {inv(s.x), inv(s.y), inv(s.z)};
}

// Quat::AngleAxis, remembered for the last axis and angle asked on this thread (bit for bit): the
// floating bars turn by the same half turn every frame, and a sine and cosine each time add up.
Quat TurnAbout(Vec3 axis, float degrees) {
    struct Last {
        bool known = false;
        Vec3 axis{};
        float degrees = 0;
        Quat turn{};
    };
    thread_local Last last;
    if (!last.known || !SameBits(last.axis, axis) || !SameBits(last.degrees, degrees)) {
        last = {true, axis, degrees, Quat::AngleAxis(degrees, axis)};
    }
    return last.turn;
}

}  // namespace

void Transform::Derive() const {
    const SceneObject* parent = owner_.parent();
    if (parent) {
        const Transform& p = parent->transform();
        // The parent is refreshed first, so a fresh transform never sits under a stale one;
        // MarkStale relies on that to stop early.
        p.Fresh();
        // Scale, then rotate, then move: an unrotated parent at x 10 with scale 2 puts a local x
        // of 3 at 16.
        position_ = p.position_ + p.rotation_ * Scale(p.lossyScale_, localPosition_);
        rotation_ = p.rotation_ * localRotation_;
        lossyScale_ = Scale(p.lossyScale_, localScale_);
    } else {
        position_ = localPosition_;
        rotation_ = localRotation_;
        lossyScale_ = localScale_;
    }
    stale_ = false;
}

void Transform::MarkStale() {
    // A stale transform's descendants are stale already: the walk stops there.
    stale_ = true;
    ++version_;
    for (SceneObject* child : owner_.children()) {
        if (!child->transform().stale_) {
            child->transform().MarkStale();
        }
    }
}

void Transform::SetPosition(Vec3 world) {
    const SceneObject* parent = owner_.parent();
    localPosition_ = parent ? parent->transform().InverseTransformPoint(world) : world;
    Changed();
}

void Transform::SetRotation(Quat world) {
    const SceneObject* parent = owner_.parent();
    // World is parent times local, so the parent's inverse goes on the left; normalizing keeps
    // rounding errors from building up.
    localRotation_ = (parent ? parent->transform().rotation().Inverse() * world : world).Normalized();
    Changed();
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
        // A turn multiplied on the left is about world axes, one on the right about the object's
        // own.
        SetRotation(TurnAbout(axis, degrees) * rotation());
    } else {
        SetLocalRotation(localRotation_ * TurnAbout(axis, degrees));
    }
}

Vec3 Transform::TransformPoint(Vec3 local) const {
    return position() + rotation() * Scale(lossyScale(), local);
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    return Scale(SafeInverse(lossyScale()), rotation().Inverse() * (world - position()));
}

}  // namespace engine
