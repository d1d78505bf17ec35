#pragma once
// Small helpers for building pages and widgets in scene builders.

#include <string>

#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "engine/World.h"

namespace content {

// A page: a full-screen object with a title text, hidden or shown as given.
engine::SceneObject* MakePage(engine::World& world, const std::string& name, const std::string& title,
                              bool active);

engine::Text* MakeText(engine::World& world, engine::SceneObject* parent, const std::string& name,
                       const std::string& text, engine::UiRect rect, float fontSize = 28);

engine::Button* MakeButton(engine::World& world, engine::SceneObject* parent, const std::string& name,
                           const std::string& label, engine::UiRect rect);

}  // namespace content
