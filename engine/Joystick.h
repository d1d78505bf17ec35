#pragma once
// The on-screen joystick: horizontal and vertical deflection in -1..1, with dead zone, axis
// restriction and snapping (a snapped axis reads -1, 0 or 1; with both axes free, a push within
// 22.5 degrees of the other axis reads 0 on the snapped one). The viewer drives it from a drag;
// the pilot and tests call SetInput.

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

enum class AxisOptions { Both, Horizontal, Vertical };
enum class JoystickType { Fixed, Floating, Dynamic };

class Joystick : public Component {
  public:
    float deadZone = 0;
    AxisOptions axisOptions = AxisOptions::Both;
    bool snapX = false;
    bool snapY = false;
    JoystickType joystickType = JoystickType::Floating;

    // Raw deflection, each component in -1..1 (longer vectors are shortened to length 1).
    void SetInput(Vec2 raw);
    void Release() { SetInput({}); }
    // The raw deflection as last set.
    Vec2 input() const { return input_; }

    // Deflection after the dead zone, the axis restriction and snapping; 0 while the control is hidden.
    float Horizontal() const;
    float Vertical() const;
    Vec2 Direction() const { return {Horizontal(), Vertical()}; }

    void OnDisable() override { Release(); }

  private:
    // Deflection after the dead zone, the axis restriction and snapping.
    Vec2 Shaped() const;
    Vec2 input_{};
};

}  // namespace engine
