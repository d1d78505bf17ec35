#pragma once
// The camera: glides toward the squad leader plus an offset, covering a fixed share of the way each
// physics step. Outside combat the offset snaps back to its start value.

#include "engine/ClassSlot.h"
#include "engine/SceneObject.h"

class Camer_Follow : public engine::Component {
  public:
    static inline engine::Ref<Camer_Follow> cameraInstance;
    PEBBLE_CLASS_SLOT(cameraInstance);

    engine::Ref<engine::SceneObject> player1;
    float smoothSpeed = 0.0125f;
    engine::Vec3 offset{};
    engine::Vec3 startOffset{};

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnPhysicsStep() override;
};
