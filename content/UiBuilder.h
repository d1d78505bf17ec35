#pragma once
// Small helpers for building pages and widgets in scene builders.

#include <functional>
#include <string>

#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "engine/World.h"

namespace content {

// A page: a full-screen object with a title text, hidden or shown as given, at the root or under `parent`.
engine::SceneObject* MakePage(engine::World& world, const std::string& name, const std::string& title,
                              bool active, engine::SceneObject* parent = nullptr);

// A panel: an object with a background image in `rect`.
engine::SceneObject* MakePanel(engine::World& world, engine::SceneObject* parent, const std::string& name,
                               engine::UiRect rect, engine::Color color, bool active = true);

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
