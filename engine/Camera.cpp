#include "engine/Camera.h"

#include <cmath>

#include "engine/SceneObject.h"
#include "engine/World.h"

namespace engine {
namespace {

// Half extents of the view at distance 1 in front of the camera.
Vec2 ViewSlope(const Camera& c) {
    const float tanHalf = std::tan(c.fieldOfView * 0.5f * kDegToRad);
    const float aspect = c.pixelHeight > 0 ? c.pixelWidth / c.pixelHeight : 1.0f;
    return {tanHalf * aspect, tanHalf};
}

}  // namespace

Camera* Camera::Main(World& world) {
    // Asked several times a frame: the cameras by type are kept by the world, and there is nearly
    // always one; with several, the first by object order wins, as the walk below finds it.
    Camera* only = nullptr;
    int found = 0;
    for (Camera* c : world.FindObjectsOfType<Camera>()) {
        if (c->isActiveAndEnabled() && c->object().CompareTag("MainCamera")) {
            only = c;
            ++found;
        }
    }
    if (found <= 1) {
        return only;
    }
    for (SceneObject* o : world.FindAllWithTag("MainCamera")) {
        for (Camera* c : o->GetComponents<Camera>()) {
            if (c->isActiveAndEnabled()) {
                return c;
            }
        }
    }
    return nullptr;
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    const Vec2 slope = ViewSlope(*this);
    const float nx = pixelWidth > 0 ? screen.x / pixelWidth * 2 - 1 : 0;
    const float ny = pixelHeight > 0 ? screen.y / pixelHeight * 2 - 1 : 0;
    const Vec3 local{nx * slope.x * screen.z, ny * slope.y * screen.z, screen.z};
    return transform().position() + transform().rotation() * local;
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    const Vec3 local = transform().rotation().Inverse() * (world - transform().position());
    const Vec2 slope = ViewSlope(*this);
    // A point in the camera's plane has no projection; it maps to the centre at depth 0.
    if (std::abs(local.z) < 1e-9f) {
        return {pixelWidth * 0.5f, pixelHeight * 0.5f, 0};
    }
    const float nx = local.x / (local.z * slope.x);
    const float ny = local.y / (local.z * slope.y);
    return {(nx + 1) * 0.5f * pixelWidth, (ny + 1) * 0.5f * pixelHeight, local.z};
}

Ray Camera::ScreenPointToRay(Vec2 screen) const {
    const Vec3 onNear = ScreenToWorldPoint({screen.x, screen.y, nearClip});
    const Vec3 dir = (onNear - transform().position()).Normalized();
    return {onNear, dir.SqrLength() > 0 ? dir : transform().forward()};
}

}  // namespace engine
