#pragma once
// The level scene's message strip: the message facility with one strip near the bottom of the
// screen that hides itself a moment after its text was shown, connected to the screens' notices.

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Widgets.h"
#include "engine/World.h"

namespace content {

void MakeToastRig(engine::World& world);

}  // namespace content

// Hides its object `seconds` (real time) after it was shown or its text last changed.
class ToastAutoHide : public engine::Component {
  public:
    float seconds = 2;
    engine::Ref<engine::Text> text;
    void OnEnable() override;
    void OnFrame() override;

  private:
    double shownAt_ = 0;
    std::string shown_;
};
