#pragma once
// One message widget (a toast strip or a popup): its text, written through infoMessage.

#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Widgets.h"

class ToastUI : public engine::Component {
  public:
    engine::Ref<engine::Text> _infoMessage;

    void infoMessage(const std::string& message);
    std::string infoMessage() const;
};
