#include "engine/Joystick.h"

#include <cmath>

namespace engine {

void Joystick::SetInput(Vec2 raw) {
    float length = raw.Length();
    input_ = length > 1.0f ? raw * (1.0f / length) : raw;
}

float Joystick::Shape(float value, bool snap) const {
    if (!snap || value == 0) {
        return value;
    }
    return value > 0 ? 1.0f : -1.0f;
}

float Joystick::Horizontal() const {
    if (!isActiveAndEnabled() || input_.Length() < deadZone || axisOptions == AxisOptions::Vertical) {
        return 0;
    }
    return Shape(input_.x, snapX);
}

float Joystick::Vertical() const {
    if (!isActiveAndEnabled() || input_.Length() < deadZone || axisOptions == AxisOptions::Horizontal) {
        return 0;
    }
    return Shape(input_.y, snapY);
}

}  // namespace engine
