/*
 * Picks up the "Player" object pressed by the pointer and keeps it in moveableobj between frames.
 * While the button is held, each frame logs the pointer's world position and moves the object part
 * of the way toward it. Without a main camera, the frame does nothing.
 */
#include "combat/touchcontroller.h"

#include <cstdio>

#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/Physics.h"

void touchcontroller::OnCreate() {
    inst = this;
}

void touchcontroller::OnFrame() {
    engine::Camera* camera = engine::Camera::Main(world());
    if (!camera) {
        return;
    }
    const engine::Input& input = world().input();
    engine::Ray ray = camera->ScreenPointToRay(input.mousePosition);
    if (auto hit = world().physics().Raycast(ray.origin, ray.direction, camera->farClip)) {
        if (input.GetMouseButtonDown() && hit->object().CompareTag("Player")) {
            moveableobj = &hit->object();
        } else if (input.GetMouseButtonUp()) {
            moveableobj = nullptr;
        }
    }
    engine::SceneObject* target = moveableobj.get();
    // The button must be held as well, so a stored object does not move between presses.
    if (!target || !input.GetMouseButton()) {
        return;
    }
    engine::Vec3 w = camera->ScreenToWorldPoint({input.mousePosition.x, input.mousePosition.y, 0});
    char line[96];
    std::snprintf(line, sizeof line, "(%.2f, %.2f, %.2f)", static_cast<double>(w.x), static_cast<double>(w.y),
                  0.0);
    engine::Log::Info(line);
    // Speed 3 and a frame of 0.02 s cover 0.06 of the remaining distance; the clamp keeps a long
    // frame from passing the pointer.
    float t = engine::Clamp01(world().time().deltaTime * speed);
    engine::Vec3 position = target->transform().position();
    // The goal has z = 0, so an object off that plane is drawn onto it during the drag.
    target->transform().SetPosition(position + (engine::Vec3{w.x, w.y, 0} - position) * t);
}
