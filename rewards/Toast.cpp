/*
 * Takes the class-wide slot on creation and passes messages on to the widget controller.
 */
#include "rewards/Toast.h"

void Toast::OnCreate() {
    Instance = this;
}

void Toast::ShowAndroidToastMessage(const std::string& message, int32_t popupType) {
    // The leading :: names the class, which the member of the same name hides.
    ToastUIController.With([&](::ToastUIController& c) { c.ShowPopup(message, popupType); });
}
