/*
 * Writes and reads one widget's text; without a text widget it reads as empty.
 */
#include "rewards/ToastUI.h"

void ToastUI::infoMessage(const std::string& message) {
    _infoMessage.With([&](engine::Text& t) { t.SetText(message); });
}

std::string ToastUI::infoMessage() const {
    return _infoMessage ? _infoMessage->text : std::string();
}
