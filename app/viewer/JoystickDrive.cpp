#include "app/viewer/JoystickDrive.h"

#include <imgui.h>

#include <algorithm>

#include "engine/Joystick.h"

namespace viewer {

bool JoystickDrive::PointerDown(float x, float y, int width, int height) {
    (void)width;
    if (y < static_cast<float>(height) * 0.5f) {
        return false;
    }
    dragging_ = true;
    originX_ = x_ = x;
    originY_ = y_ = y;
    radius_ = static_cast<float>(height) * 0.12f;
    return true;
}

void JoystickDrive::PointerMove(float x, float y) {
    x_ = x;
    y_ = y;
}

void JoystickDrive::PointerUp() {
    dragging_ = false;
}

void JoystickDrive::Apply(engine::World& world, engine::Vec2 keys) {
    // A page over the level (it holds the level) or a hidden steering layer (the level has ended)
    // ends the drag: the stick is gone until the next press.
    const auto sticks = world.FindObjectsOfType<engine::Joystick>();
    const bool live = std::any_of(sticks.begin(), sticks.end(),
                                  [](const engine::Joystick* s) { return s->isActiveAndEnabled(); });
    if (world.anyHeld() || !live) {
        dragging_ = false;
    }
    engine::Vec2 v = keys;
    if (dragging_) {
        // Screen y grows downwards; the stick's vertical grows upwards.
        v = v + engine::Vec2{(x_ - originX_) / radius_, (originY_ - y_) / radius_};
    }
    if (float l = v.Length(); l > 1) {
        v = v * (1 / l);
    }
    bool steering = dragging_ || keys.x != 0 || keys.y != 0;
    deflection_ = steering ? v : engine::Vec2{};
    if (!steering && !wasSteering_) {
        return;
    }
    wasSteering_ = steering;
    for (engine::Joystick* stick : sticks) {
        if (stick->isActiveAndEnabled()) {
            stick->SetInput(deflection_);
        }
    }
}

void JoystickDrive::Draw(ImDrawList& draw) const {
    if (!dragging_) {
        return;
    }
    // Translucent, so the squad under the thumb stays in sight.
    draw.AddCircleFilled(ImVec2(originX_, originY_), radius_, IM_COL32(255, 255, 255, 28), 40);
    draw.AddCircle(ImVec2(originX_, originY_), radius_, IM_COL32(255, 255, 255, 90), 40, 2);
    ImVec2 knob(originX_ + deflection_.x * radius_, originY_ - deflection_.y * radius_);
    draw.AddCircleFilled(knob, radius_ * 0.4f, IM_COL32(255, 255, 255, 110), 30);
}

}  // namespace viewer
