#pragma once
// A flat picture of the squad's leader for the upgrade cards and previews: the same figure the 3D
// model shows, in a look's colour with its detail ("figure+crown").

#include <string>

#include "engine/Math.h"

struct ImDrawList;

namespace viewer {

// Draws the figure standing in the box (window pixels); `detail` may be empty.
void DrawFigure(ImDrawList& draw, float x0, float y0, float x1, float y1, engine::Color colour,
                const std::string& detail);

}  // namespace viewer
