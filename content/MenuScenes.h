#pragma once
// The first scene (ads set-up and the hand-over to the menu) and the main menu.

#include "engine/World.h"

namespace content {

// Build index 0: the ads facade and glue, which survive every later load, and the loading canvas.
void BuildStart(engine::World& world);
// Build index 1: the Play control, the loading bar, messages and the reminders.
void BuildMainMenu(engine::World& world);

constexpr int kStartIndex = 0;
constexpr int kMainMenuIndex = 1;

}  // namespace content
