/*
 * Enabling the object starts the fill from zero, and each frame then sets the slider from the time
 * elapsed since that moment, so the frame rate does not change the duration. With the default 2
 * seconds and target 1, the bar stands at 0.25 after half a second.
 */
#include "rewards/ImageFillController.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "screens/HomeScreen.h"

void ImageFillController::OnEnable() {
    initialFillValue = 0;
    fillSlider.With([](engine::Slider& s) { s.SetValue(0); });
    isFilling = true;
    fillSpeed = std::fabs(targetFillValue - initialFillValue) / fillingTime;
    fillStartTime = static_cast<float>(world().time().time);
}

void ImageFillController::OnFrame() {
    engine::Slider* slider = fillSlider.get();
    if (!isFilling || !slider || slider->value == targetFillValue) {
        return;
    }
    const float elapsed = static_cast<float>(world().time().time) - fillStartTime;
    slider->SetValue(initialFillValue +
                     std::clamp(elapsed / fillingTime, 0.0f, 1.0f) * (targetFillValue - initialFillValue));
    if (elapsed >= fillingTime) {
        slider->SetValue(targetFillValue);
        // The home screen may be absent; the event below still fires then.
        if (HomeScreen* ads = HomeScreen::instance.get()) {
            ads->ShowOpenAd();
        }
        AfterLoading.Invoke();
        engine::Log::Info("SHOW OPEN");
        isFilling = false;
    }
}

void ImageFillController::ShowBanner() {
    object().SetActive(false);
}
