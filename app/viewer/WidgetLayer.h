#pragma once
// The pages' widgets over the 3D view: draws every active widget in its rectangle, in draw
// order, and routes pointer and keyboard input to buttons, toggles, sliders and input fields.

#include <string>
#include <vector>

#include "app/viewer/SceneRenderer.h"
#include "app/viewer/ViewMath.h"
#include "app/viewer/WidgetTransform.h"
#include "engine/Ref.h"
#include "engine/Widgets.h"
#include "engine/World.h"

struct ImDrawList;

namespace viewer {

class WidgetLayer {
  public:
    // Pointer positions are window pixels, origin top-left. PointerDown returns true when a
    // widget takes the press (then the steering layer does not).
    bool PointerDown(engine::World& world, float x, float y, int width, int height);
    void PointerMove(float x, float y, int width, int height);
    void PointerUp(float x, float y, int width, int height);

    // Typing into the focused input field.
    bool editing() const { return static_cast<bool>(focus_); }
    void TextInput(const std::string& utf8);
    void Backspace();
    // Ends the edit: the field reports its text to its listeners.
    void EndEdit();

    // Draws the page widgets of `widgets` (a DrawList) from index `first` on, each where its
    // transform puts it.
    void Draw(const std::vector<engine::Widget*>& widgets, std::size_t first, const View& view,
              ImDrawList& draw);
    // Draws the pages hidden a moment ago as they fade out (see engine::WidgetGroup), over the rest.
    void DrawLeaving(engine::World& world, const View& view, ImDrawList& draw);
    // Draws the first `count` widgets, the overlays of the 3D view (health bars) over their
    // objects, under the same tint as the view; nothing of objects off screen or behind the eye.
    static void DrawOverlays(const std::vector<engine::Widget*>& widgets, std::size_t count, const View& view,
                             const ScreenTint& tint, ImDrawList& draw);

    // Active widgets in draw order, bottom first: the overlays of the 3D view, then the pages'.
    static std::vector<engine::Widget*> DrawList(engine::World& world);
    // Where the open modal panel's widgets start in a DrawList (its size when none is open).
    static std::size_t ModalStart(const std::vector<engine::Widget*>& widgets);
    // How many overlays of the 3D view a DrawList starts with.
    static std::size_t CountOverlays(const std::vector<engine::Widget*>& widgets);
    // The full-screen plain images from `first` on, folded into one tint for the 3D view;
    // returns the index after them (they need no drawing of their own).
    static std::size_t FoldBackdrops(const std::vector<engine::Widget*>& widgets, std::size_t first,
                                     ScreenTint* tint);

    // What is wrong with the layout of the widgets shown now at `width` × `height`, one line per
    // fault naming the widget: a text leaving its widget, a widget leaving the screen, interactive
    // widgets of different panels on top of each other, two modal panels at once.
    static std::vector<std::string> Audit(engine::World& world, int width, int height);

  private:
    // The amounts being counted up: what each shows while its number moves to the new one.
    class Counts {
      public:
        // The text to draw for `text` at `now` (seconds), and the pop of its size.
        std::string Shown(const engine::Text& text, double now, float* pop);

      private:
        struct Count {
            engine::Ref<const engine::Text> text;
            double from = 0, to = 0, start = -1;
        };
        std::vector<Count> counts_;
    };

    // How a page being hidden is drawn: its opacity and how far it has slid down (layout pixels).
    struct Leaving {
        float alpha = 1;
        float slide = 0;
        bool fading = false;
    };
    // One widget where its transform puts it (a button pressed or hovered as the pointer says).
    void DrawWidget(const engine::Widget& w, const View& view, const Leaving& leaving, ImDrawList& draw);
    static void DrawImage(const engine::Image& image, const Quad& quad, bool aligned, float k,
                          ImDrawList& draw);
    void DragSlider(engine::Slider& slider, float x, int width);

    engine::Ref<engine::Button> pressedButton_;
    engine::Ref<engine::Toggle> pressedToggle_;
    engine::Ref<engine::Slider> draggedSlider_;
    engine::Ref<engine::InputField> focus_;
    float hoverX_ = -1, hoverY_ = -1;
    Counts counts_;
};

}  // namespace viewer
