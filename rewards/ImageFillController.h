#pragma once
// A timed fill bar: runs once per showing and, when full, asks for the app-open ad and fires
// AfterLoading.

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "engine/Widgets.h"

class ImageFillController : public engine::Component {
  public:
    engine::Ref<engine::Slider> fillSlider;
    float targetFillValue = 1;
    float fillingTime = 2;
    float initialFillValue = 0;
    float fillSpeed = 0;
    float fillStartTime = 0;
    bool isFilling = false;
    engine::Event<> AfterLoading;

    void OnEnable() override;
    void OnFrame() override;
    void ShowBanner();
};
