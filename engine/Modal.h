#pragma once
// Panels that open over a screen, one at a time. A panel the player opens goes on top of the
// stack; a panel the game opens by itself (a first-start tip, a tutorial) waits until no panel the
// player opened is showing, and such waiting panels show one by one, the highest rank first, then
// in the order they were opened. What is not on top is held: still active for the code that opened
// it, but neither drawn nor pressed, and shown again once the panels above it close.

#include <cstdint>

#include "engine/Component.h"

namespace engine {

class Widget;

class ModalPanel : public Component {
  public:
    // Opened by the game rather than by a press: it waits for its turn.
    bool waits = false;
    // Among waiting panels, a higher rank shows first.
    int rank = 0;
    std::uint64_t openedAt() const { return openedAt_; }
    void OnEnable() override;

  private:
    std::uint64_t openedAt_ = 0;
};

// The panel shown on top, or null when none is open.
ModalPanel* TopModal(const World& world);
// The modal panel a widget lies in (its nearest one), or null.
ModalPanel* ModalOf(const Widget& widget);
// Whether the player sees the widget: active, and not inside a held modal panel.
bool IsDrawn(const Widget& widget, const ModalPanel* top);

}  // namespace engine
