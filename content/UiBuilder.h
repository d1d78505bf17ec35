#pragma once
// Small helpers for building pages and widgets in scene builders.

#include <functional>
#include <string>
#include <utility>

#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "engine/World.h"

namespace content {

// A page: a full-screen object with a title text, hidden or shown as given, at the root or under `parent`.
engine::SceneObject* MakePage(engine::World& world, const std::string& name, const std::string& title,
                              bool active, engine::SceneObject* parent = nullptr);

// A modal page: a full-screen object the window draws above the screen, dimming what lies beneath
// (see engine::ModalPanel); `waits` for a panel the game opens by itself, which shows in its turn,
// the highest `rank` first. Hidden, at the root or under `parent`. It slides and fades in.
engine::SceneObject* MakeModal(engine::World& world, const std::string& name, bool waits = false,
                               int rank = 0, engine::SceneObject* parent = nullptr);

// A panel: an object with a background image in `rect`.
engine::SceneObject* MakePanel(engine::World& world, engine::SceneObject* parent, const std::string& name,
                               engine::UiRect rect, engine::Color color, bool active = true);

// A group of widgets laid out on the 1280×720 design and pinned to the point (x, y) of the screen
// (see engine::LayoutAnchor).
engine::SceneObject* MakeGroup(engine::World& world, engine::SceneObject* parent, const std::string& name,
                               float x, float y);
void Anchor(engine::SceneObject& object, float x, float y);

// The colours of the look: panel surface, its header band, list rows, success.
inline constexpr engine::Color kSurface{0.118f, 0.137f, 0.22f, 1};
inline constexpr engine::Color kHeaderBand{0.078f, 0.094f, 0.165f, 1};
inline constexpr engine::Color kRowColour{0.16f, 0.19f, 0.3f, 1};
inline constexpr engine::Color kSuccess{0.24f, 0.84f, 0.55f, 1};

// A closable dialog: an opaque panel in `rect` with a header band holding `title` and a close button
// in its top-right corner (which hides the dialog). Children: background band, title, close.
engine::SceneObject* MakeDialog(engine::World& world, engine::SceneObject* parent, const std::string& name,
                                const std::string& title, engine::UiRect rect, bool active = false);

// A modal page holding one dialog, whose close button closes the page; returns the page and the dialog.
std::pair<engine::SceneObject*, engine::SceneObject*> MakeModalDialog(
    engine::World& world, const std::string& name, const std::string& title, engine::UiRect rect,
    bool waits = false, int rank = 0, engine::SceneObject* parent = nullptr);

// The dialog's close button (see MakeDialog).
engine::Button* CloseOf(engine::SceneObject& dialog);

engine::Text* MakeText(engine::World& world, engine::SceneObject* parent, const std::string& name,
                       const std::string& text, engine::UiRect rect, float fontSize = 28);

engine::Image* MakeImage(engine::World& world, engine::SceneObject* parent, const std::string& name,
                         engine::UiRect rect, engine::Color color);

engine::Button* MakeButton(engine::World& world, engine::SceneObject* parent, const std::string& name,
                           const std::string& label, engine::UiRect rect);

// A button with its click sound and `onClick` bound.
engine::Button* MakeButton(engine::World& world, engine::SceneObject* parent, const std::string& name,
                           const std::string& label, engine::UiRect rect, std::function<void()> onClick);

// A click action that shows (or hides) `target`; it does nothing once the object is gone.
std::function<void()> ShowOf(engine::SceneObject* target, bool active);

}  // namespace content
