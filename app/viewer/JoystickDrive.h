#pragma once
// Steers the on-screen joystick from a drag on the lower half of the window and from the
// W A S D / arrow keys, and draws the stick, translucent, while it is held. A page that covers the
// level, or the end of the level, ends the drag.

#include "engine/Math.h"
#include "engine/World.h"

struct ImDrawList;

namespace viewer {

class JoystickDrive {
  public:
    // Window pixels, origin top-left. Returns true when the press starts a drag (lower half).
    bool PointerDown(float x, float y, int width, int height);
    void PointerMove(float x, float y);
    void PointerUp();
    bool dragging() const { return dragging_; }

    // Writes the deflection of this frame to every active joystick; `keys` is the key deflection.
    // Nothing is written while neither drag nor keys steer, so a pilot can steer too.
    void Apply(engine::World& world, engine::Vec2 keys);
    engine::Vec2 deflection() const { return deflection_; }

    void Draw(ImDrawList& draw) const;

  private:
    bool dragging_ = false;
    float originX_ = 0, originY_ = 0, x_ = 0, y_ = 0, radius_ = 1;
    engine::Vec2 deflection_{};
    bool wasSteering_ = false;
};

}  // namespace viewer
