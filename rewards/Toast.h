#pragma once
// The game's message facility: other components show a short text through Toast::Instance.

#include <string>

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "rewards/ToastUIController.h"

class Toast : public engine::Component {
  public:
    static inline engine::Ref<Toast> Instance;
    PEBBLE_CLASS_SLOT(Instance);
    engine::Ref<::ToastUIController> ToastUIController;

    void OnCreate() override;
    // Drawn with the game's own widgets: 0 a toast strip, 1 a popup.
    void ShowAndroidToastMessage(const std::string& message, int32_t popupType);
};
