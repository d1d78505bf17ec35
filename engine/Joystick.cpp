/*
 * Keeps the last raw deflection and shapes it afresh on every read, so a change to the dead zone,
 * axis or snap settings takes effect without a new SetInput.
 */
#include "engine/Joystick.h"

#include <cmath>

namespace engine {
namespace {

// Within this many degrees of the other axis, a snapped component reads 0 (eight directions).
constexpr float kSnapCone = 22.5f;

float Sign(float v) {
    return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f);
}

}  // namespace

void Joystick::SetInput(Vec2 raw) {
    float length = raw.Length();
    input_ = length > 1.0f ? raw * (1.0f / length) : raw;
}

Vec2 Joystick::Shaped() const {
    if (!isActiveAndEnabled()) {
        return {};
    }
    Vec2 v = input_;
    if (axisOptions == AxisOptions::Horizontal) {
        v.y = 0;
    } else if (axisOptions == AxisOptions::Vertical) {
        v.x = 0;
    }
    // The dead zone tests what the axis restriction left; the zero check also guards the division
    // below when deadZone is 0.
    if (v.Length() < deadZone || (v.x == 0 && v.y == 0)) {
        return {};
    }
    // Degrees from straight up, 0..180.
    const float fromUp = std::acos(Clamp(v.y / v.Length(), -1.0f, 1.0f)) * kRadToDeg;
    Vec2 out = v;
    if (snapX) {
        // (0.3, 0.9) lies about 18 degrees from up, inside the cone, so with both axes free x
        // snaps to 0.
        const bool nearVertical = fromUp < kSnapCone || fromUp > 180 - kSnapCone;
        out.x = axisOptions == AxisOptions::Both && nearVertical ? 0.0f : Sign(v.x);
    }
    if (snapY) {
        const bool nearHorizontal = std::abs(fromUp - 90) < kSnapCone;
        out.y = axisOptions == AxisOptions::Both && nearHorizontal ? 0.0f : Sign(v.y);
    }
    return out;
}

float Joystick::Horizontal() const {
    return Shaped().x;
}

float Joystick::Vertical() const {
    return Shaped().y;
}

}  // namespace engine
