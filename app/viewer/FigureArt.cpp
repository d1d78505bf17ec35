/*
 * Paints a small standing soldier from flat ImGui shapes, scaled to fit a box. DrawFigure works
 * out one scale and origin, and two local helpers turn figure units into window pixels for the
 * shapes. Nothing has depth, so the order of the calls decides what covers what: ground shadow,
 * cape, legs, body, arms, rifle, head, then the one detail named by the string.
 */
#include "app/viewer/FigureArt.h"

#include <imgui.h>

#include <algorithm>

namespace viewer {
namespace {

// Darkens by scaling red, green and blue only; alpha stays, so a shaded part is as opaque as the
// rest.
ImU32 Col(engine::Color c, float shade = 1) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r * shade, c.g * shade, c.b * shade, c.a));
}

}  // namespace

void DrawFigure(ImDrawList& draw, float x0, float y0, float x1, float y1, engine::Color colour,
                const std::string& detail) {
    // Units of a figure 1 wide and 2 high, fitted and centred in the box.
    const float u = std::min(x1 - x0, (y1 - y0) * 0.5f);
    // x runs from the middle and y down from the top of the figure. A box 100 wide and 300 high
    // gives u = 100 and top = 150 - 100 = 50, so the feet end near 250.
    const float cx = (x0 + x1) * 0.5f, top = (y0 + y1) * 0.5f - u;
    auto at = [&](float x, float y) { return ImVec2(cx + x * u, top + y * u); };
    auto rect = [&](float xa, float ya, float xb, float yb, ImU32 c, float round = 0) {
        draw.AddRectFilled(at(xa, ya), at(xb, yb), c, round * u);
    };
    const ImU32 body = Col(colour), shade = Col(colour, 0.65f);
    const ImU32 dark = IM_COL32(45, 45, 50, 255), boots = IM_COL32(55, 50, 50, 255);
    const ImU32 skin = IM_COL32(245, 200, 155, 255), gold = IM_COL32(255, 205, 50, 255);

    rect(-0.45f, 1.89f, 0.45f, 2.0f, IM_COL32(0, 0, 0, 90), 0.055f);
    // Drawn before the legs and body so that they cover its middle and only the edges show.
    if (detail == "cape") {
        draw.AddQuadFilled(at(-0.3f, 0.7f), at(0.3f, 0.7f), at(0.42f, 1.7f), at(-0.42f, 1.7f), shade);
    }
    rect(-0.26f, 1.15f, -0.04f, 1.92f, boots, 0.04f);
    rect(0.04f, 1.15f, 0.26f, 1.92f, boots, 0.04f);
    rect(-0.33f, 0.62f, 0.33f, 1.22f, body, 0.08f);
    rect(-0.34f, 1.1f, 0.34f, 1.2f, dark);
    rect(-0.5f, 0.66f, -0.34f, 1.14f, shade, 0.06f);
    // Shorter than the other arm, ending just below the top of the rifle, which is drawn over it.
    rect(0.34f, 0.66f, 0.5f, 1.0f, shade, 0.06f);
    // The rifle across the right hand.
    rect(0.2f, 0.86f, 0.95f, 0.96f, dark);
    rect(0.3f, 0.94f, 0.4f, 1.08f, dark);
    draw.AddCircleFilled(at(0, 0.38f), 0.22f * u, skin);
    // With y pointing down, the angles from pi to 2 pi trace the upper half of the circle: the
    // helmet's dome, which the brim below then closes off.
    draw.PathArcTo(at(0, 0.36f), 0.25f * u, 3.14159f, 2 * 3.14159f, 12);
    draw.PathFillConvex(shade);
    rect(-0.27f, 0.32f, 0.27f, 0.38f, shade);
    // At most one of these is drawn; an empty or unknown detail leaves the plain figure. Several
    // reach above y = 0, so they can stick out over the top of a tight box.
    if (detail == "crest") {
        rect(-0.05f, -0.08f, 0.05f, 0.14f, IM_COL32(240, 50, 50, 255), 0.03f);
    } else if (detail == "visor") {
        rect(-0.2f, 0.38f, 0.2f, 0.46f, IM_COL32(100, 255, 230, 255), 0.03f);
    } else if (detail == "shoulders") {
        draw.AddCircleFilled(at(-0.4f, 0.66f), 0.16f * u, shade);
        draw.AddCircleFilled(at(0.4f, 0.66f), 0.16f * u, shade);
    } else if (detail == "antenna") {
        // The floor of one pixel keeps the line visible when the figure is small.
        draw.AddLine(at(0.15f, 0.3f), at(0.3f, -0.25f), dark, std::max(1.0f, 0.04f * u));
        draw.AddCircleFilled(at(0.3f, -0.27f), 0.06f * u, IM_COL32(255, 60, 50, 255));
    } else if (detail == "horns") {
        const ImU32 bone = IM_COL32(240, 235, 215, 255);
        draw.AddTriangleFilled(at(-0.24f, 0.2f), at(-0.12f, 0.16f), at(-0.36f, -0.08f), bone);
        draw.AddTriangleFilled(at(0.24f, 0.2f), at(0.12f, 0.16f), at(0.36f, -0.08f), bone);
    } else if (detail == "halo") {
        draw.AddRect(at(-0.28f, -0.12f), at(0.28f, 0.02f), gold, 0.07f * u, 0, std::max(1.5f, 0.05f * u));
    } else if (detail == "crown") {
        draw.AddRectFilled(at(-0.2f, 0.02f), at(0.2f, 0.14f), gold);
        for (float x : {-0.2f, 0.0f, 0.2f}) {
            draw.AddTriangleFilled(at(x - 0.07f, 0.03f), at(x + 0.07f, 0.03f), at(x, -0.1f), gold);
        }
    }
}

}  // namespace viewer
