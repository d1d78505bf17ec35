#pragma once
// Drag steering, an alternative to the joystick: press on the leader and drag it across the ground
// plane z = 0 toward the pointer.

#include "engine/ClassSlot.h"
#include "engine/SceneObject.h"

class touchcontroller : public engine::Component {
  public:
    static inline engine::Ref<touchcontroller> inst;
    PEBBLE_CLASS_SLOT(inst);

    engine::Ref<engine::SceneObject> moveableobj;
    float speed = 3;

    void OnCreate() override;
    void OnFrame() override;
};
