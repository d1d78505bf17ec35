#pragma once
// How a page or panel comes and goes: each time it is shown it slides up 24 layout pixels into its
// place and fades in over 200 ms (ease out), on real time so a paused game still animates its pages;
// hidden, the window draws it fading out and sliding down over 150 ms (ease in) while it is already
// inactive, so whoever hid it sees it gone at once. The slide moves the page's object; the fades
// are the WidgetGroup on it. Input is never held.

#include "engine/Component.h"
#include "engine/Tween.h"
#include "engine/Widgets.h"

class PageAnimation : public engine::Component {
  public:
    float slide = 24;       // layout pixels
    float duration = 0.2f;  // seconds
    float fadeOut = 0.15f;  // seconds
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::WidgetGroup& Group();
    engine::WidgetGroup* group_ = nullptr;
};
