#pragma once
// Widget state of pages: texts, images, buttons, toggles, sliders and input fields. The viewer
// draws what is active and routes clicks to a button's bound handlers; tests call Click().

#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"

namespace engine {

// Where a widget sits on screen: a rectangle in normalised screen units (0..1, origin top-left).
struct UiRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(float px, float py) const {
        return px >= x && px <= x + width && py >= y && py <= y + height;
    }
};

// Lays the widgets of its object and of everything beneath it out as a group designed on a 1280×720
// screen: their rectangles are read as shares of that screen, the group is scaled evenly to fit the
// real one, and its point (x, y) (0 left / top, 1 right / bottom) is pinned to the same point of the
// real screen. A header's left end stays at the left edge and a dialog in the middle, at any shape of
// window. Without one, a rectangle is a share of the real screen.
class LayoutAnchor : public Component {
  public:
    float x = 0.5f, y = 0.5f;
};

// Fades every widget of its object and of everything beneath it: the window multiplies their
// opacity by `alpha` (and by that of any group above).
class WidgetGroup : public Component {
  public:
    float alpha = 1;
    // A page just hidden is drawn a moment longer, fading out (a view only: it is inactive and takes
    // no press): when it was hidden (unscaled seconds) and for how long it fades; no fade when 0.
    double hiddenAt = 0;
    float fadeOut = 0;
};

// Base of every widget: its screen rectangle and draw order.
class Widget : public Component {
  public:
    UiRect rect;
    int order = 0;
};

class Text : public Widget {
  public:
    std::string text;
    Color color = Color::White();
    float fontSize = 24;
    // A one-line text that ends in "..." where it does not fit (a name in a list), rather than wrap.
    bool ellipsis = false;
    // An amount: the window counts a change of its number up and pops it at the end.
    bool countUp = false;
    void SetText(std::string value) { text = std::move(value); }
};

class Image : public Widget {
  public:
    Color color = Color::White();
    // Share of the image drawn, 0..1 (bars and radial fills).
    float fillAmount = 1;
    std::string sprite;
};

// How a button reads: the one main action of a screen, or one of the others (outlined).
enum class ButtonStyle { Primary, Secondary };

class Button : public Widget {
  public:
    bool interactable = true;
    ButtonStyle style = ButtonStyle::Primary;
    std::string label;
    // A named icon drawn before the label ("gear", "video", ...); empty for none.
    std::string icon;
    // Drawn as a raised button; false for a plain row (its label at the left, no face) that is
    // pressed like one, such as a settings row with its switch.
    bool face = true;
    // Bound handlers, called in order on a click.
    Event<> onClick;
    // What the viewer and the tests call: nothing happens while not interactable or not active.
    bool Click() {
        if (!interactable || !isActiveAndEnabled()) {
            return false;
        }
        onClick.Invoke();
        return true;
    }
};

class Toggle : public Widget {
  public:
    bool isOn = false;
    bool interactable = true;
    Event<bool> onValueChanged;
    void SetIsOn(bool value) {
        if (value == isOn) {
            return;
        }
        isOn = value;
        onValueChanged.Invoke(value);
    }
    // Sets the state without telling the listeners (a page showing stored values).
    void SetIsOnWithoutNotify(bool value) { isOn = value; }
};

class Slider : public Widget {
  public:
    float minValue = 0, maxValue = 1;
    float value = 0;
    bool interactable = true;
    Event<float> onValueChanged;
    void SetValue(float v) {
        v = Clamp(v, minValue, maxValue);
        if (v == value) {
            return;
        }
        value = v;
        onValueChanged.Invoke(v);
    }
};

class InputField : public Widget {
  public:
    std::string text;
    std::string placeholder;
    int characterLimit = 0;  // 0: no limit
    Event<const std::string&> onEndEdit;
    void SetText(std::string value) { text = std::move(value); }
    void Submit() { onEndEdit.Invoke(text); }
};

}  // namespace engine
