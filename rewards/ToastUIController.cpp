#include "rewards/ToastUIController.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"

void ToastUIController::ShowPopup(const std::string& infoMessage, int32_t popupType) {
    engine::Log::Info(infoMessage + ": " + std::to_string(popupType));
    engine::Ref<ToastUI>* target = popupType == 0 ? &toastUI : popupType == 1 ? &PopUpUI : nullptr;
    if (!target) {
        return;
    }
    // Hiding again is the widget's own business (its close button or animation).
    target->With([&](ToastUI& ui) {
        ui.object().SetActive(true);
        ui.infoMessage(infoMessage);
    });
}
