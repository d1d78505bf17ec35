#pragma once
// Shows a message as a toast strip (kind 0) or a popup (kind 1); other kinds show nothing.

#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "rewards/ToastUI.h"

class ToastUIController : public engine::Component {
  public:
    engine::Ref<ToastUI> toastUI;
    engine::Ref<ToastUI> PopUpUI;

    void ShowPopup(const std::string& infoMessage, int32_t popupType);
};
