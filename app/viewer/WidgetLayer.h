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
    // Draws the first `count` widgets, the overlays of the 3D view (health bars) over their
    // objects, under the same tint as the view; nothing of objects off screen or behind the eye.
    static void DrawOverlays(const std::vector<engine::Widget*>& widgets, std::size_t count, const View& view,
                             const ScreenTint& tint, ImDrawList& draw);

    // Active widgets in draw order, bottom first: the overlays of the 3D view, then the pages'.
    static std::vector<engine::Widget*> DrawList(engine::World& world);
    // How many overlays of the 3D view a DrawList starts with.
    static std::size_t CountOverlays(const std::vector<engine::Widget*>& widgets);
    // The full-screen plain images from `first` on, folded into one tint for the 3D view;
    // returns the index after them (they need no drawing of their own).
    static std::size_t FoldBackdrops(const std::vector<engine::Widget*>& widgets, std::size_t first,
                                     ScreenTint* tint);

  private:
    static void DrawImage(const engine::Image& image, const Quad& quad, bool aligned, float k,
                          ImDrawList& draw);
    void DragSlider(engine::Slider& slider, float x, int width);

    engine::Ref<engine::Button> pressedButton_;
    engine::Ref<engine::Toggle> pressedToggle_;
    engine::Ref<engine::Slider> draggedSlider_;
    engine::Ref<engine::InputField> focus_;
    float hoverX_ = -1, hoverY_ = -1;
};

}  // namespace viewer
