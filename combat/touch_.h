#pragma once
// Joystick steering of the squad leader, moved in its own axes each physics step. Walls bound it
// through physics; there is no clamp here.

#include "engine/Joystick.h"
#include "engine/Physics.h"

class touch_ : public engine::Component {
  public:
    float speed = 8;
    engine::Ref<engine::Joystick> variableJoystick;
    engine::Ref<engine::Rigidbody> rb;

    void OnPhysicsStep() override;
};
