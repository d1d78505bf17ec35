#pragma once
// How a page or panel comes in: each time it is shown it slides up 24 layout pixels into its place
// and fades in over 200 ms (ease out), on real time so a paused game still animates its pages. The
// slide moves the page's object; the fade is the WidgetGroup on it. Input is never held.

#include "engine/Component.h"
#include "engine/Tween.h"
#include "engine/Widgets.h"

class PageAnimation : public engine::Component {
  public:
    float slide = 24;       // layout pixels
    float duration = 0.2f;  // seconds
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::WidgetGroup& Group();
    engine::WidgetGroup* group_ = nullptr;
};
