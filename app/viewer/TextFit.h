#pragma once
// How a text fits its box: at its own size on one line if it can, else shrunk (to 80 % of its size,
// never under the smallest size), then wrapped into lines inside the box. The drawing and the
// layout audit both lay texts out here, so what the audit checks is what the window draws.

#include <string>
#include <vector>

struct ImFont;

namespace viewer {

struct FittedText {
    float size = 0;
    std::vector<std::string> lines;
    // The laid-out block, in pixels.
    float width = 0, height = 0;
    // False when even the smallest size, wrapped, leaves the box.
    bool fits = true;
};

// `size` and `smallest` in pixels; the box is `boxWidth` × `boxHeight` pixels. With `ellipsis` the
// text stays on one line and ends in "..." where even the smallest size is too wide (a name in a
// list).
FittedText FitText(const ImFont& font, const std::string& text, float boxWidth, float boxHeight, float size,
                   float smallest, bool ellipsis = false);

}  // namespace viewer
