/*
 * Starts a drag when the press ray meets this object first, and moves the object with the pointer
 * until the button is up. The depth and grab offset taken at the press serve the whole drag.
 */
#include "combat/touch3.h"

#include "engine/Camera.h"
#include "engine/Physics.h"

engine::Vec3 touch3::PointerWorld() const {
    engine::Camera* camera = engine::Camera::Main(world());
    engine::Vec2 p = world().input().mousePosition;
    // Needs a main camera; OnFrame checks for one before calling.
    return camera->ScreenToWorldPoint({p.x, p.y, mZCoord});
}

void touch3::OnFrame() {
    engine::Camera* camera = engine::Camera::Main(world());
    if (!camera) {
        return;
    }
    const engine::Input& input = world().input();
    if (input.GetMouseButtonDown()) {
        engine::Ray ray = camera->ScreenPointToRay(input.mousePosition);
        auto hit = world().physics().Raycast(ray.origin, ray.direction, camera->farClip);
        // Another collider in front of this object takes the hit and prevents the drag.
        dragging_ = hit && &hit->object() == &object();
        if (dragging_) {
            // The depth must be stored first, because PointerWorld uses it to compute the offset
            // below.
            mZCoord = camera->WorldToScreenPoint(transform().position()).z;
            mOffset = transform().position() - PointerWorld();
        }
    }
    if (!input.GetMouseButton()) {
        dragging_ = false;
    }
    if (dragging_) {
        transform().SetPosition(PointerWorld() + mOffset);
    }
}
