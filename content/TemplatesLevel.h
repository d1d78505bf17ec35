#pragma once
// Turns a level layout into the template GameManager places: ground, walls, boxes with their
// soldiers, and guns.

#include "content/LevelLayout.h"
#include "engine/World.h"

namespace content {

engine::Template LevelTemplate(const LevelLayout& layout);

}  // namespace content
