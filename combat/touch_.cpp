/*
 * Turns the stick's two axes into a step along the object's forward and right directions.
 */
#include "combat/touch_.h"

#include "engine/SceneObject.h"

void touch_::OnPhysicsStep() {
    engine::Joystick* stick = variableJoystick.get();
    if (!stick) {
        return;
    }
    float v = stick->Vertical();
    float h = stick->Horizontal();
    // Full forward at speed 8 with a step of 0.02 gives 0.16 units.
    engine::Vec3 move =
        (transform().forward() * v + transform().right() * h) * speed * world().time().deltaTime;
    transform().Translate(move);
}
