#pragma once
// The wheel's pointer: its animator plays while a pin passes under it, and the header above the
// wheel shows the piece under it.

#include "engine/Animator.h"
#include "engine/Component.h"
#include "engine/Physics.h"
#include "engine/Ref.h"

namespace FortuneWheel {

class Stopper : public engine::Component {
  public:
    engine::Ref<engine::Animator> anim;

    void OnFirstFrame() override;
    void OnTriggerEnter2D(engine::Collider& other) override;
    void OnTriggerExit2D(engine::Collider& other) override;
};

}  // namespace FortuneWheel
