/*
 * Turns a world's widgets into ImGui draw commands, and pointer and text events into presses,
 * slider drags and edits. DrawList sets one back-to-front order: widgets floating over the 3D
 * view, then pages, then the open modal panel. Drawing steps index into that list and PointerDown
 * walks it from its end, so what is seen in front is pressed first; both share the same placement
 * helpers. Between calls the layer keeps the hover position, the held control, the focused field
 * and the running number counts. Audit runs the same layout without drawing and reports what does
 * not fit.
 */
#include "app/viewer/WidgetLayer.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/viewer/FigureArt.h"
#include "app/viewer/Icons.h"
#include "app/viewer/TextFit.h"
#include "app/viewer/UiGl.h"
#include "engine/Modal.h"
#include "engine/SceneObject.h"

namespace viewer {
namespace {

// An image at least this opaque shows nothing of what lies under it.
constexpr float kOpaque = 0.99f;
// No text is drawn smaller than this (layout pixels).
constexpr float kSmallestText = 14;

// Only the opacity is scaled by `alphaScale`. ImGui clamps each channel to 0..1 while packing, so
// a colour pushed above 1 saturates instead of wrapping round.
ImU32 ToImColor(engine::Color c, float alphaScale = 1) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alphaScale));
}

// A rectangle in window pixels with y growing downwards. Contains counts the edges as inside, so
// two boxes that share an edge both claim a point on it.
struct Box {
    float x0, y0, x1, y1;
    bool Contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// The rectangle before the widget's own transform is applied; ScreenBox adds that.
Box PixelRect(const engine::Widget& w, int width, int height) {
    const Placement p = Place(w, width, height);
    return {p.x0, p.y0, p.x1, p.y1};
}

// A widget with no screen rectangle floats over its object in the 3D view (health bars).
bool InWorld(const engine::Widget& w) {
    // One missing dimension is enough: a rectangle of 0.5 by 0 counts as in the world too, and is
    // then left out of presses, page drawing and Audit.
    return w.rect.width <= 0 || w.rect.height <= 0;
}

// Where a widget is drawn (and can be pressed): its rectangle through its transform.
Box ScreenBox(const engine::Widget& w, int width, int height) {
    Box r = PixelRect(w, width, height);
    const Affine2 m = WidgetToScreen(w, width, height);
    // A transform scaled to almost nothing collapses the box. The result is a point outside the
    // window at (-1, -1), which no position within the window can hit.
    if (std::fabs(m.Determinant()) < 1e-4f) {
        return {-1, -1, -1, -1};
    }
    // For a turned widget this is the upright box around its corners, larger than the widget
    // itself: a 100 px square turned by 45 degrees gets a box about 141 px wide, and a press in
    // the empty corners still counts.
    const Quad q = MapBox(m, r.x0, r.y0, r.x1, r.y1);
    return {q.MinX(), q.MinY(), q.MaxX(), q.MaxY()};
}

// The type alone decides, not the `interactable` flag. A disabled control therefore still stops a
// press in PointerDown and does not let it through to whatever lies beneath.
bool Interactive(const engine::Widget& w) {
    return dynamic_cast<const engine::Button*>(&w) || dynamic_cast<const engine::Toggle*>(&w) ||
           dynamic_cast<const engine::Slider*>(&w) || dynamic_cast<const engine::InputField*>(&w);
}

// Meant for short strings: the callers here pass a switch's state or an icon glyph. It keeps the
// given size and does not shrink the text to the box; labels and texts that must fit go through
// FittedTextIn.
void CenteredText(ImDrawList& draw, const std::string& text, Box box, float size, ImU32 colour) {
    ImFont* font = ImGui::GetFont();
    ImVec2 extent = font->CalcTextSizeA(size, box.x1 - box.x0, 0, text.c_str());
    // The max keeps the text from starting left of its box. The vertical position has no such
    // limit, so text taller than the box sticks out equally above and below.
    float x = std::max(box.x0, (box.x0 + box.x1 - extent.x) * 0.5f);
    float y = (box.y0 + box.y1 - extent.y) * 0.5f;
    draw.AddText(font, size, ImVec2(x, y), colour, text.c_str(), nullptr, box.x1 - box.x0);
}

// A text laid out to fit its box (see FitText), each line centred.
void FittedTextIn(ImDrawList& draw, const std::string& text, Box box, float size, float smallest,
                  ImU32 colour, bool ellipsis = false) {
    ImFont* font = ImGui::GetFont();
    const FittedText f = FitText(*font, text, box.x1 - box.x0, box.y1 - box.y0, size, smallest, ellipsis);
    // FitText reports the height of the whole block, so one line's share is height / lines. A
    // result without lines gets 0, which avoids a division by zero. Two lines in a 40 px block
    // inside a 60 px box start 10 px below its top and are 20 px apart.
    const float line = f.lines.empty() ? 0 : f.height / static_cast<float>(f.lines.size());
    float y = (box.y0 + box.y1 - f.height) * 0.5f;
    for (const std::string& l : f.lines) {
        // Each line is measured on its own at the size FitText chose, with a limit so wide (1e9)
        // that it never cuts the measurement short.
        const float w = font->CalcTextSizeA(f.size, 1e9f, 0, l.c_str()).x;
        draw.AddText(font, f.size, ImVec2((box.x0 + box.x1 - w) * 0.5f, y), colour, l.c_str());
        y += line;
    }
}

// Neither shrinks nor wraps: text that is too long is cut at the box edge by the clip rectangle.
// The indent is 0.3 of the text size, 6 px for 20 px text. The pushed clip must be popped again or
// it would cut everything drawn afterwards.
void LeftText(ImDrawList& draw, const std::string& text, Box box, float size, ImU32 colour) {
    ImFont* font = ImGui::GetFont();
    float y = (box.y0 + box.y1 - size) * 0.5f;
    draw.PushClipRect(ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), true);
    draw.AddText(font, size, ImVec2(box.x0 + size * 0.3f, y), colour, text.c_str());
    draw.PopClipRect();
}

// A button's label: its icon, then its words.
std::string ButtonLabel(const engine::Button& button, const std::string& glyph) {
    // Drawing and Audit both build the label here, so the text that is checked is the text that is
    // shown.
    return glyph.empty() ? button.label : glyph + "  " + button.label;
}

// The part of a button its label may use: inside its rounded corners.
Box ButtonLabelBox(Box box, float k) {
    // Audit measures labels inside this same inset. At k = 1 a button of 200 by 60 px leaves 180
    // by 54 px for its words.
    return {box.x0 + 10 * k, box.y0 + 3 * k, box.x1 - 10 * k, box.y1 - 3 * k};
}

// The largest size a label may take, capped by the button's height: at k = 1 a 60 px high button
// gets 24 (not 33), a 30 px one gets 16.5. FitText may go lower, down to kSmallestText.
float ButtonTextSize(Box box, float k) {
    return std::min(24 * k, (box.y1 - box.y0) * 0.55f);
}

// A plain filled rectangle, drawn without the font texture.
void Fill(ImDrawList& draw, ImVec2 a, ImVec2 b, ImU32 colour, float rounding = 0) {
    // The callbacks are recorded in the draw list and run when it is rendered, in order with the
    // geometry. They must stay paired, and text must not be added between them, since glyphs need
    // the font texture that the solid mode does without.
    draw.AddCallback(&UiBeginSolid, nullptr);
    draw.AddRectFilled(a, b, colour, rounding);
    draw.AddCallback(&UiEndSolid, nullptr);
}

// The counterpart of Fill for turned widgets, which AddRectFilled cannot draw. The corners run
// round the quad: top left, top right, bottom right, bottom left before turning.
void FillQuad(ImDrawList& draw, const Quad& q, ImU32 colour) {
    draw.AddCallback(&UiBeginSolid, nullptr);
    draw.AddQuadFilled(ImVec2(q.p[0].x, q.p[0].y), ImVec2(q.p[1].x, q.p[1].y), ImVec2(q.p[2].x, q.p[2].y),
                       ImVec2(q.p[3].x, q.p[3].y), colour);
    draw.AddCallback(&UiEndSolid, nullptr);
}

// An on / off switch: a pill with its knob at the lit end and the state written on it.
void DrawSwitch(ImDrawList& draw, Box box, bool on, float k, engine::Color lit = {0.3f, 0.8f, 0.3f, 1}) {
    // Keeps the pill's shape in a box of any proportion: the height is at most 0.55 of the box
    // width and the width at most twice the height. A box of 100 by 40 gives h = 40 and w = 80,
    // centred from x = 10 to 90; a box of 50 by 40 gives h = 27.5 and w = 50.
    float h = std::min(box.y1 - box.y0, (box.x1 - box.x0) * 0.55f);
    float w = std::min(box.x1 - box.x0, h * 2.0f);
    ImVec2 a((box.x0 + box.x1 - w) * 0.5f, (box.y0 + box.y1 - h) * 0.5f), b(a.x + w, a.y + h);
    engine::Color face = on ? lit : engine::Color{0.45f, 0.45f, 0.48f, 1};
    Fill(draw, a, b, ToImColor(face), h * 0.5f);
    float r = h * 0.4f;
    ImVec2 knob(on ? b.x - h * 0.5f : a.x + h * 0.5f, (a.y + b.y) * 0.5f);
    draw.AddCircleFilled(knob, r, IM_COL32(250, 250, 250, 255));
    // The state is written in the part the knob leaves free: left of it when on, right of it when
    // off.
    Box label = on ? Box{a.x, a.y, knob.x - r, b.y} : Box{knob.x + r, a.y, b.x, b.y};
    CenteredText(draw, on ? "ON" : "OFF", label, std::min(18 * k, h * 0.5f), IM_COL32(255, 255, 255, 255));
}

// A button's face: the main action orange on a darker lip, the others outlined, a disabled one grey.
void DrawButtonFace(const engine::Button& button, const Quad& quad, bool aligned, bool pressed, bool hover,
                    float k, ImDrawList& draw) {
    const Box box{quad.MinX(), quad.MinY(), quad.MaxX(), quad.MaxY()};
    const bool primary = button.style == engine::ButtonStyle::Primary;
    // Being disabled outranks the style, so a disabled primary button is grey as well, though it
    // still keeps its lip below.
    engine::Color face = !button.interactable ? engine::Color{0.353f, 0.373f, 0.478f, 1}
                         : primary            ? engine::Color{0.961f, 0.651f, 0.137f, 1}
                                              : engine::Color{0.165f, 0.184f, 0.32f, 1};
    if (button.interactable && (pressed || hover)) {
        // Pressed wins over hover: a held button darkens to 0.88 even though the pointer is on it.
        // Hovering brightens by 1.1 with each channel capped, so an orange red channel of 0.961
        // becomes 1 and not 1.057.
        const float lift = pressed ? 0.88f : 1.1f;
        face = {std::min(1.0f, face.r * lift), std::min(1.0f, face.g * lift), std::min(1.0f, face.b * lift),
                1};
    }
    // Rounded rectangles exist only for upright boxes, so a turned button gets its flat face
    // colour without lip, rim or rounded corners.
    if (!aligned) {
        FillQuad(draw, quad, ToImColor(face));
        return;
    }
    const float round = 10 * k;
    if (primary) {
        // The lip below: 4 px of a darker orange, so the button reads as raised.
        const engine::Color lip = button.interactable ? engine::Color{0.722f, 0.455f, 0.102f, 1}
                                                      : engine::Color{0.25f, 0.27f, 0.35f, 1};
        // The lip goes first, shifted down by 4 * k, and the face then covers all but its lowest
        // strip. The strip lies outside the widget's box, so it is not part of the area that takes
        // presses.
        Fill(draw, ImVec2(box.x0, box.y0 + 4 * k), ImVec2(box.x1, box.y1 + 4 * k), ToImColor(lip), round);
        Fill(draw, ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), ToImColor(face), round);
    } else {
        // The edge colour fills the whole box and the face is laid over it, inset by the rim. The
        // inner radius is smaller by the same amount, which keeps the rim equally wide round the
        // corners.
        const float rim = 2 * k;
        const engine::Color edge = button.interactable ? engine::Color{0.42f, 0.47f, 0.78f, 1}
                                                       : engine::Color{0.3f, 0.32f, 0.42f, 1};
        Fill(draw, ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), ToImColor(edge), round);
        Fill(draw, ImVec2(box.x0 + rim, box.y0 + rim), ImVec2(box.x1 - rim, box.y1 - rim), ToImColor(face),
             round - rim);
    }
}

// A panel's surface: rounded, with a 2 px lighter rim.
void DrawPanel(const engine::Color c, const Box& box, float k, ImDrawList& draw) {
    const float rim = 2 * k, round = 12 * k;
    // The rim is drawn outside the box, so a panel looks 2 * k larger on each side than its
    // rectangle. It takes the panel's own opacity and fades along with it.
    Fill(draw, ImVec2(box.x0 - rim, box.y0 - rim), ImVec2(box.x1 + rim, box.y1 + rim),
         ToImColor({0.227f, 0.255f, 0.439f, c.a}), round + rim);
    Fill(draw, ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), ToImColor(c), round);
}

// The menu's backdrop: a vertical gradient from deep navy to indigo under a faint field of pebbles.
void DrawBackdrop(const Box& box, float k, ImDrawList& draw) {
    draw.AddCallback(&UiBeginSolid, nullptr);
    const ImU32 top = IM_COL32(20, 24, 51, 255), bottom = IM_COL32(42, 47, 107, 255);
    draw.AddRectFilledMultiColor(ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), top, top, bottom, bottom);
    // Pebbles on a loose grid, each row shifted: depth without noise under the panels.
    const float step = 96 * k;
    int row = 0;
    // Odd rows start half a step in, and each row runs one step past the right edge so that the
    // shift leaves no gap there.
    for (float y = box.y0 + step * 0.5f; y < box.y1; y += step, ++row) {
        for (float x = box.x0 + (row % 2 ? step * 0.5f : 0); x < box.x1 + step; x += step) {
            // Size and opacity come from the row and column and not from a random source, so the
            // field looks the same every frame. The remainder gives radii of 10, 13, 16, 19 or 22
            // times k and opacities of 10, 14 or 18 out of 255. In row 1, column 0 the radius is
            // 10 + (7 % 5) * 3 = 16.
            const float r = (10 + static_cast<float>((row * 7 + static_cast<int>(x / step) * 3) % 5) * 3) * k;
            const int a = 10 + (row * 3 + static_cast<int>(x / step)) % 3 * 4;
            draw.AddCircleFilled(ImVec2(x, y), r, IM_COL32(120, 130, 220, a), 12);
        }
    }
    draw.AddCallback(&UiEndSolid, nullptr);
}

// The game's title: PEBBLE over LEGION, bold, with a dark outline and three pebbles beside it.
void DrawLogo(const Box& box, float k, ImDrawList& draw) {
    ImFont* font = ImGui::GetFont();
    const float h = box.y1 - box.y0;
    // Two lines of 0.42 of the height leave some room in the box, and 64 * k caps the size in a
    // tall one: at k = 1 a 150 px box gives 63, a 200 px box gives 64.
    const float size = std::min(h * 0.42f, 64 * k);
    const char* words[] = {"PEBBLE", "LEGION"};
    const ImU32 fills[] = {IM_COL32(255, 200, 61, 255), IM_COL32(245, 166, 35, 255)};
    for (int i = 0; i < 2; ++i) {
        const float w = font->CalcTextSizeA(size, 1e9f, 0, words[i]).x;
        // The words are staggered, the upper one 18 * k to the left and the lower one as far to
        // the right. The upper line ends just above the middle of the box and the lower one starts
        // at it.
        const ImVec2 at((box.x0 + box.x1 - w) * 0.5f + (i == 1 ? 18 * k : -18 * k),
                        box.y0 + h * 0.5f - size * (i == 0 ? 1.05f : 0.0f));
        const float o = 3 * k;
        // The outline is the word itself drawn five times in a dark colour, moved to each side;
        // the last copy sits further down and to the right and works as a drop shadow. The
        // coloured word has to come after them to stay on top.
        for (const ImVec2 d :
             {ImVec2(-o, 0), ImVec2(o, 0), ImVec2(0, -o), ImVec2(0, o), ImVec2(o, o * 1.6f)}) {
            draw.AddText(font, size, ImVec2(at.x + d.x, at.y + d.y), IM_COL32(40, 22, 8, 255), words[i]);
        }
        draw.AddText(font, size, at, fills[i], words[i]);
    }
    // The pebbles come after the words because the solid mode must not enclose text. Each is a
    // shadow, a stone and a highlight, painted in that order.
    draw.AddCallback(&UiBeginSolid, nullptr);
    const ImU32 stones[] = {IM_COL32(155, 107, 255, 255), IM_COL32(61, 214, 140, 255),
                            IM_COL32(255, 90, 106, 255)};
    for (int i = 0; i < 3; ++i) {
        const ImVec2 c(box.x0 + (16 + 26 * static_cast<float>(i)) * k,
                       box.y1 - (12 + (i == 1 ? 10.0f : 0.0f)) * k);
        draw.AddCircleFilled(ImVec2(c.x + 2 * k, c.y + 3 * k), 11 * k, IM_COL32(0, 0, 0, 90), 16);
        draw.AddCircleFilled(c, 11 * k, stones[i], 16);
        draw.AddCircleFilled(ImVec2(c.x - 3 * k, c.y - 4 * k), 3.5f * k, IM_COL32(255, 255, 255, 110), 8);
    }
    draw.AddCallback(&UiEndSolid, nullptr);
}

ImVec2 Mid(engine::Vec2 a, engine::Vec2 b) {
    return ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
}

// A slice of the lucky wheel: its hub is the middle of the box's right edge, its rim passes the middle
// of the left edge, and it is as wide there as the box is high; it turns with its box.
void DrawSector(const Quad& q, engine::Color c, ImDrawList& draw) {
    // Works from the quad's corners and not from a bounding box, because the slice has to turn
    // with the widget: the hub is the middle of the edge between corners 1 and 2, the rim that of
    // the edge between 0 and 3.
    const ImVec2 hub = Mid(q.p[1], q.p[2]), rim = Mid(q.p[0], q.p[3]);
    const float dx = rim.x - hub.x, dy = rim.y - hub.y;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float side = std::hypot(q.p[3].x - q.p[0].x, q.p[3].y - q.p[0].y);
    // A box shorter than a pixel has no usable direction from hub to rim, so nothing is drawn.
    if (r < 1) {
        return;
    }
    // The opening angle follows from the box's proportions. A box 100 long and 83 high gives half
    // = atan(41.5 / 100), about 22.5 degrees, so the slice spans 45 degrees and eight of them
    // close the circle. As r is positive, half stays below 90 degrees, which keeps the polygon
    // convex as AddConvexPolyFilled requires.
    const float mid = std::atan2(dy, dx), half = std::atan2(side * 0.5f, r);
    constexpr int kSteps = 10;
    ImVec2 points[kSteps + 2];
    points[0] = hub;
    for (int i = 0; i <= kSteps; ++i) {
        // Ten steps make eleven points on the arc; with the hub in front that is the kSteps + 2
        // points of the array.
        const float a = mid - half + 2 * half * static_cast<float>(i) / kSteps;
        points[i + 1] = ImVec2(hub.x + r * std::cos(a), hub.y + r * std::sin(a));
    }
    draw.AddCallback(&UiBeginSolid, nullptr);
    draw.AddConvexPolyFilled(points, kSteps + 2, ToImColor(c));
    // A light edge between the slices.
    draw.AddLine(hub, points[1], IM_COL32(255, 255, 255, 90), 2);
    draw.AddCallback(&UiEndSolid, nullptr);
}

// The wheel's disc: a dark ring with a gold rim and white pegs between the slices; turns with its box.
void DrawWheelRim(const Quad& q, engine::Color c, float k, ImDrawList& draw) {
    const ImVec2 centre = Mid(q.p[0], q.p[2]);
    const float r = std::hypot(q.p[1].x - q.p[0].x, q.p[1].y - q.p[0].y) * 0.5f;
    // The direction of the top edge is the wheel's rotation: 0 for an upright box. The bounding
    // box could not tell this, since it is always upright.
    const float turn = std::atan2(q.p[1].y - q.p[0].y, q.p[1].x - q.p[0].x);
    draw.AddCallback(&UiBeginSolid, nullptr);
    draw.AddCircleFilled(ImVec2(centre.x + 3 * k, centre.y + 6 * k), r + 6 * k, IM_COL32(0, 0, 0, 90), 64);
    // The discs are painted from the largest to the smallest, each hiding the middle of the one
    // before. What remains visible is a dark outer ring, a gold ring from r - 6 * k to r + 2 * k,
    // and the dark centre.
    draw.AddCircleFilled(centre, r + 6 * k, ToImColor({c.r * 0.6f, c.g * 0.45f, c.b * 0.2f, c.a}), 64);
    draw.AddCircleFilled(centre, r + 2 * k, ToImColor(c), 64);
    draw.AddCircleFilled(centre, r - 6 * k, IM_COL32(30, 22, 40, 255), 64);
    for (int i = 0; i < 8; ++i) {
        // An unturned slice points left, hence the half turn of pi. Adding half a slice (22.5
        // degrees) puts the pegs on the edges between slices, and each next one is 45 degrees
        // further: with no rotation the first is at 202.5 degrees. A wheel with a number of slices
        // other than eight would need other steps here.
        const float a = turn + 3.14159265f + 0.39269908f + 0.78539816f * static_cast<float>(i);
        const ImVec2 peg(centre.x + (r - 2 * k) * std::cos(a), centre.y + (r - 2 * k) * std::sin(a));
        draw.AddCircleFilled(peg, 4 * k, IM_COL32(255, 255, 255, 240), 10);
    }
    draw.AddCallback(&UiEndSolid, nullptr);
}

// The hub: a gold boss with a darker ring and a highlight.
void DrawHub(const Box& box, engine::Color c, float k, ImDrawList& draw) {
    const ImVec2 centre((box.x0 + box.x1) * 0.5f, (box.y0 + box.y1) * 0.5f);
    // The smaller side sets the radius, so the boss stays round in an oblong box.
    const float r = std::min(box.x1 - box.x0, box.y1 - box.y0) * 0.5f;
    draw.AddCallback(&UiBeginSolid, nullptr);
    draw.AddCircleFilled(centre, r, ToImColor({c.r * 0.6f, c.g * 0.45f, c.b * 0.2f, c.a}), 32);
    draw.AddCircleFilled(centre, r - 4 * k, ToImColor(c), 32);
    draw.AddCircleFilled(ImVec2(centre.x - r * 0.3f, centre.y - r * 0.3f), r * 0.25f,
                         IM_COL32(255, 255, 255, 120), 16);
    draw.AddCallback(&UiEndSolid, nullptr);
}

// The pointer: a triangle pointing down at the slice that wins, with a white outline.
void DrawPointer(const Box& box, engine::Color c, float k, ImDrawList& draw) {
    const ImVec2 a(box.x0, box.y0), b(box.x1, box.y0), tip((box.x0 + box.x1) * 0.5f, box.y1);
    draw.AddCallback(&UiBeginSolid, nullptr);
    const float o = 3 * k;
    // The outline is a larger white triangle under the coloured one. Its tip is pushed out by 1.5
    // times the margin, as the slanted sides would otherwise leave too little white at the point.
    draw.AddTriangleFilled(ImVec2(a.x - o, a.y - o), ImVec2(b.x + o, b.y - o),
                           ImVec2(tip.x, tip.y + o * 1.5f), IM_COL32(255, 255, 255, 255));
    draw.AddTriangleFilled(a, b, tip, ToImColor(c));
    draw.AddCallback(&UiEndSolid, nullptr);
}

// Confetti falling through the box; `progress` 0..1 over the burst (the image's fill amount).
void DrawConfetti(const Box& box, float progress, float k, ImDrawList& draw) {
    // The burst is over at a fill amount of 1, so a confetti image left at a full fill draws
    // nothing.
    if (progress >= 1) {
        return;
    }
    const ImU32 colours[] = {IM_COL32(255, 200, 61, 255), IM_COL32(155, 107, 255, 255),
                             IM_COL32(61, 214, 140, 255), IM_COL32(255, 90, 106, 255),
                             IM_COL32(90, 180, 255, 255)};
    const float w = box.x1 - box.x0, h = box.y1 - box.y0;
    // Full opacity holds for the first two thirds, then fades out: at progress 0.9 the factor is
    // 0.1 * 3 = 0.3, an alpha of 76.
    const int alpha = static_cast<int>(255 * std::min(1.0f, (1 - progress) * 3));
    draw.AddCallback(&UiBeginSolid, nullptr);
    for (int i = 0; i < 60; ++i) {
        // A fixed scatter per piece: where it starts, how fast it falls, how it sways.
        const float u = std::fmod(static_cast<float>(i) * 0.618034f, 1.0f);
        const float v = std::fmod(static_cast<float>(i) * 0.414214f, 1.0f);
        const float x = box.x0 + w * (u + 0.05f * std::sin(progress * 12 + static_cast<float>(i)));
        // Every piece starts above the box and falls at its own speed. With v = 0.5 at progress
        // 0.5 the height is -0.1 + 0.8 * 0.5 * 1.4 - 0.05 = 0.41 of the box; at progress 0 it is
        // negative for all pieces, so none is drawn yet.
        const float y = box.y0 + h * (-0.1f + (0.4f + 0.8f * v) * progress * 1.4f) - h * 0.1f * v;
        if (y < box.y0 || y > box.y1) {
            continue;
        }
        const float s = (4 + 3 * v) * k;
        // Swaps the alpha byte of the table colour for the fading one. This assumes ImGui's
        // default packing with alpha in the top eight bits.
        const ImU32 c = (colours[i % 5] & 0x00FFFFFF) | (static_cast<ImU32>(alpha) << 24);
        draw.AddRectFilled(ImVec2(x - s, y - s * 0.5f), ImVec2(x + s, y + s * 0.5f), c);
    }
    draw.AddCallback(&UiEndSolid, nullptr);
}

// The product of the WidgetGroup fades above a widget (a page sliding in).
float GroupAlpha(const engine::Widget& w) {
    // The walk starts at the widget's own object, so a group beside it counts too. Fades multiply:
    // a group at 0.5 inside another at 0.5 leaves 0.25.
    float alpha = 1;
    for (const engine::SceneObject* o = &w.object(); o; o = o->parent()) {
        if (const auto* g = o->GetComponent<engine::WidgetGroup>()) {
            alpha *= engine::Clamp01(g->alpha);
        }
    }
    return alpha;
}

// Scales the opacity of the vertices drawn since `first`.
void FadeVertices(ImDrawList& draw, int first, float alpha) {
    // Works on vertices already in the list, so the drawing functions need not know about fades.
    // Only the alpha byte changes and fractions are dropped: 200 at a fade of 0.5 becomes 100, 255
    // becomes 127.
    for (int i = first; i < draw.VtxBuffer.Size; ++i) {
        ImU32& c = draw.VtxBuffer[i].col;
        const auto a = static_cast<ImU32>(static_cast<float>((c >> IM_COL32_A_SHIFT) & 0xFF) * alpha);
        c = (c & ~IM_COL32_A_MASK) | (a << IM_COL32_A_SHIFT);
    }
}

bool CoversScreen(const engine::Image& image) {
    // The rectangle is in fractions of the screen, so 1 is the far edge. The widget's transform is
    // not looked at here; FoldBackdrops tests it separately.
    const engine::UiRect& r = image.rect;
    return r.x <= 0 && r.y <= 0 && r.x + r.width >= 1 && r.y + r.height >= 1 && image.fillAmount >= 1;
}

// A page's veil: a full-screen image dark enough to say "this page is in front". What lies beneath
// it is another page's, and takes no press.
bool IsVeil(const engine::Widget& w) {
    const auto* image = dynamic_cast<const engine::Image*>(&w);
    // The opacity limit keeps a clear or faint full-screen image from blocking the page beneath
    // it, and an image with a sprite never counts as a veil.
    return image && CoversScreen(*image) && image->color.a >= 0.3f && image->sprite.empty();
}

// Counts UTF-8 characters by skipping continuation bytes (binary 10xxxxxx), so a two-byte letter
// such as the one encoded C3 A9 counts once.
std::size_t CodepointCount(const std::string& s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

// Builds the order shared by drawing, presses and Audit. The three steps are all stable and the
// later ones win: first by `order`, then the top modal panel's widgets to the end, then the
// in-world ones to the front. Widgets of equal order keep the sequence in which the world returned
// them.
std::vector<engine::Widget*> WidgetLayer::DrawList(engine::World& world) {
    const engine::ModalPanel* top = engine::TopModal(world);
    std::vector<engine::Widget*> widgets;
    for (engine::Widget* w : world.FindObjectsOfType<engine::Widget>()) {
        if (engine::IsDrawn(*w, top)) {
            widgets.push_back(w);
        }
    }
    std::stable_sort(widgets.begin(), widgets.end(),
                     [](const engine::Widget* a, const engine::Widget* b) { return a->order < b->order; });
    // What floats over the 3D view lies beneath every page, and the open modal panel above them all.
    std::stable_partition(widgets.begin(), widgets.end(), [top](const engine::Widget* w) {
        return top == nullptr || engine::ModalOf(*w) != top;
    });
    std::stable_partition(widgets.begin(), widgets.end(),
                          [](const engine::Widget* w) { return InWorld(*w); });
    return widgets;
}

// The index where the modal panel's widgets begin, or size() when there are none. Finding the
// first is enough only because DrawList has moved the top panel's widgets to the end. In-world
// widgets are skipped, as they are at the front even if they belong to a modal panel.
std::size_t WidgetLayer::ModalStart(const std::vector<engine::Widget*>& widgets) {
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        if (engine::ModalOf(*widgets[i]) && !InWorld(*widgets[i])) {
            return i;
        }
    }
    return widgets.size();
}

// Finds the frontmost control at the point and remembers it; buttons and toggles act in PointerUp,
// while a slider moves at once and a field takes the focus. Returns true when the press was taken,
// so that it is not used for anything behind the widgets.
bool WidgetLayer::PointerDown(engine::World& world, float x, float y, int width, int height) {
    hoverX_ = x;
    hoverY_ = y;
    std::vector<engine::Widget*> widgets = DrawList(world);
    // Under an open modal panel nothing takes a press: the dimmed screen swallows it.
    const std::size_t modal = ModalStart(widgets);
    // In reverse order, rbegin() + n is the widget at index size - 1 - n, here modal - 1. With ten
    // widgets and the modal starting at 7 this is rbegin() + 3, index 6, the first one that must
    // not be reached. A modal starting at 0 gives rend(), where the loop ends anyway.
    const auto beneath = widgets.rbegin() + static_cast<std::ptrdiff_t>(widgets.size() - modal);
    engine::Widget* hit = nullptr;
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        if (modal < widgets.size() && it == beneath) {
            break;
        }
        if (Interactive(**it) && !InWorld(**it) && ScreenBox(**it, width, height).Contains(x, y)) {
            hit = *it;
            break;
        }
        // What an opaque panel hides cannot be pressed (a wallet panel over another), nor what lies
        // beneath a page's veil (the HUD under the chest page, the menu under its loading cover).
        if (const auto* image = dynamic_cast<const engine::Image*>(*it);
            image && !InWorld(*image) &&
            (IsVeil(*image) ||
             (image->color.a >= kOpaque && (image->sprite.empty() || image->sprite == "panel") &&
              ScreenBox(*image, width, height).Contains(x, y)))) {
            break;
        }
    }
    // A cast of a null `hit` gives null, so a press on empty space also ends an edit in progress.
    // Pressing the field that already has the focus keeps it open.
    auto* field = dynamic_cast<engine::InputField*>(hit);
    if (focus_ && focus_.get() != field) {
        EndEdit();
    }
    // With a modal panel open the press is reported as taken even where it hit nothing.
    if (!hit) {
        return modal < widgets.size();
    }
    if (auto* button = dynamic_cast<engine::Button*>(hit)) {
        pressedButton_ = button;
    } else if (auto* toggle = dynamic_cast<engine::Toggle*>(hit)) {
        pressedToggle_ = toggle;
    } else if (auto* slider = dynamic_cast<engine::Slider*>(hit)) {
        // A slider that cannot be moved is not dragged, yet the press still counts as taken.
        if (slider->interactable) {
            draggedSlider_ = slider;
            DragSlider(*slider, x, width);
        }
    } else if (field) {
        focus_ = field;
    }
    return true;
}

void WidgetLayer::DragSlider(engine::Slider& slider, float x, int width) {
    Box box = ScreenBox(slider, width, 1);
    float span = box.x1 - box.x0;
    // Clamped, so a drag past either end holds the minimum or maximum. A slider without width
    // yields 0, its minimum, and avoids a division by zero. For a range of 10 to 20, a pointer a
    // quarter of the way along sets 12.5.
    float t = span > 0 ? engine::Clamp01((x - box.x0) / span) : 0;
    slider.SetValue(slider.minValue + t * (slider.maxValue - slider.minValue));
}

void WidgetLayer::PointerMove(float x, float y, int width, int) {
    hoverX_ = x;
    hoverY_ = y;
    // The drag goes on while the pointer is outside the slider's box, because the hold is tied to
    // the slider remembered in PointerDown. It pauses if the slider is disabled meanwhile.
    if (engine::Slider* slider = draggedSlider_.get(); slider && slider->isActiveAndEnabled()) {
        DragSlider(*slider, x, width);
    }
}

void WidgetLayer::PointerUp(float x, float y, int width, int height) {
    hoverX_ = x;
    hoverY_ = y;
    // A press counts where it is released over the same widget, as on a touch screen.
    if (engine::Button* button = pressedButton_.get();
        button && ScreenBox(*button, width, height).Contains(x, y)) {
        // The hold is cleared before Click, so code run by the click finds no button still
        // pressed.
        pressedButton_.Reset();
        button->Click();
    }
    if (engine::Toggle* toggle = pressedToggle_.get(); toggle && toggle->interactable &&
                                                       toggle->isActiveAndEnabled() &&
                                                       ScreenBox(*toggle, width, height).Contains(x, y)) {
        pressedToggle_.Reset();
        toggle->SetIsOn(!toggle->isOn);
    }
    // Runs on every release, so letting go away from the widget cancels the press.
    pressedButton_.Reset();
    pressedToggle_.Reset();
    draggedSlider_.Reset();
}

// Appends typed or pasted text to the focused field one UTF-8 character at a time, so the limit
// never cuts a character in half. The field is set once at the end, with whatever fitted.
void WidgetLayer::TextInput(const std::string& utf8) {
    engine::InputField* field = focus_.get();
    if (!field || !field->isActiveAndEnabled()) {
        return;
    }
    std::string text = field->text;
    for (std::size_t i = 0; i < utf8.size();) {
        // Takes the lead byte together with all continuation bytes that follow it.
        std::size_t len = 1;
        while (i + len < utf8.size() && (static_cast<unsigned char>(utf8[i + len]) & 0xC0) == 0x80) {
            ++len;
        }
        // The limit is in characters, not bytes, and 0 or less means none. With a limit of 5 and
        // four characters present, an input of two adds the first and drops the second.
        if (field->characterLimit > 0 &&
            CodepointCount(text) >= static_cast<std::size_t>(field->characterLimit)) {
            break;
        }
        text += utf8.substr(i, len);
        i += len;
    }
    field->SetText(text);
}

void WidgetLayer::Backspace() {
    engine::InputField* field = focus_.get();
    if (!field || field->text.empty()) {
        return;
    }
    std::string text = field->text;
    // Steps back from the last byte over continuation bytes to the start of the last character,
    // then cuts there. For the bytes 6E C3 A9, end goes from 2 to 1 and only 6E stays. The test
    // for empty text above is needed, as size() - 1 would wrap round.
    std::size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.erase(end);
    field->SetText(text);
}

// Drops the focus first and submits afterwards, so code run by Submit sees the edit as finished. A
// field that has been disabled or hidden loses the focus without submitting.
void WidgetLayer::EndEdit() {
    engine::InputField* field = focus_.get();
    focus_.Reset();
    if (field && field->isActiveAndEnabled()) {
        field->Submit();
    }
}

// Merges the run of plain full-screen images starting at `first` into one tint and returns the
// index of the widget that ends the run. Order matters, as each layer blends over the sum of those
// before it.
std::size_t WidgetLayer::FoldBackdrops(const std::vector<engine::Widget*>& widgets, std::size_t first,
                                       ScreenTint* tint) {
    std::size_t n = first;
    for (; n < widgets.size(); ++n) {
        const auto* image = dynamic_cast<const engine::Image*>(widgets[n]);
        // An image with a sprite, or one that its transform turns, flips or shrinks (determinant
        // below 0.999), cannot be expressed as one colour over the whole screen, so it ends the
        // run.
        if (!image || !CoversScreen(*image) || !image->sprite.empty() ||
            !WidgetToScreen(*image, 2, 2).AxisAligned() ||
            WidgetToScreen(*image, 2, 2).Determinant() < 0.999f) {
            break;
        }
        // Blending c over the view: view * (1 - a) + c * a.
        float a = engine::Clamp01(image->color.a);
        // Scale multiplies and the added colour is itself dimmed by later layers. From scale 1 and
        // add 0, a red of 0.2 at a = 0.5 gives scale 0.5 and add 0.1; a black layer at 0.5 on top
        // gives scale 0.25 and add 0.05.
        tint->scale *= 1 - a;
        tint->add = {tint->add.r * (1 - a) + image->color.r * a, tint->add.g * (1 - a) + image->color.g * a,
                     tint->add.b * (1 - a) + image->color.b * a, 1};
    }
    return n;
}

// Counts the leading in-world widgets, which relies on DrawList having put them first.
std::size_t WidgetLayer::CountOverlays(const std::vector<engine::Widget*>& widgets) {
    return static_cast<std::size_t>(
        std::find_if(widgets.begin(), widgets.end(), [](const engine::Widget* w) { return !InWorld(*w); }) -
        widgets.begin());
}

void WidgetLayer::DrawOverlays(const std::vector<engine::Widget*>& widgets, std::size_t count,
                               const View& view, const ScreenTint& tint, ImDrawList& draw) {
    // Under an opaque page the level shows nothing, its bars included.
    if (tint.scale < 0.02f) {
        return;
    }
    const float scale = LayoutScale(view.height);
    const float w = static_cast<float>(view.width), h = static_cast<float>(view.height);
    // Applies the same blend to a bar as FoldBackdrops worked out for the view, so the bars darken
    // with the scene behind them. With scale 0.5 and add 0.1, a channel of 0.8 becomes 0.5; the
    // bar's own opacity is untouched.
    auto tinted = [&](engine::Color c) {
        return ToImColor({c.r * tint.scale + tint.add.r, c.g * tint.scale + tint.add.g,
                          c.b * tint.scale + tint.add.b, c.a});
    };
    for (std::size_t i = 0; i < count; ++i) {
        auto* image = dynamic_cast<engine::Image*>(widgets[i]);
        if (!image) {
            continue;
        }
        // A bar floats over its object: a small bar centred on the object's projected position.
        engine::Vec3 p = ProjectToWindow(view, image->object().transform().position());
        float hw = 36 * scale, hh = 5 * scale;
        // Skips a bar whose projected depth is not positive, and one lying wholly outside the
        // window; a bar partly inside is still drawn.
        if (p.z <= 0 || p.x + hw < 0 || p.x - hw > w || p.y + hh < 0 || p.y - hh > h) {
            continue;
        }
        // Square corners: a bar is two triangles, where rounded ones cost a software rasteriser
        // dozens each, and a fight has a bar over every fighter.
        Box box{p.x - hw, p.y - hh, p.x + hw, p.y + hh};
        Fill(draw, ImVec2(box.x0 - scale, box.y0 - scale), ImVec2(box.x1 + scale, box.y1 + scale),
             tinted({0.08f, 0.08f, 0.08f, 0.75f}));
        // The fill grows from the left edge. At 0 only the dark back remains, which reads as an
        // empty bar.
        float fill = engine::Clamp01(image->fillAmount);
        if (fill > 0 && image->color.a > 0.002f) {
            Fill(draw, ImVec2(box.x0, box.y0), ImVec2(box.x0 + (box.x1 - box.x0) * fill, box.y1),
                 tinted(image->color));
        }
    }
}

namespace {

void DimScreen(const View& view, float amount, ImDrawList& draw) {
    // At full amount the alpha is 153 of 255, or 0.6, which leaves 40 % of what was drawn before.
    // DrawLeaving passes smaller amounts to fade the dim out.
    Fill(draw, ImVec2(0, 0), ImVec2(static_cast<float>(view.width), static_cast<float>(view.height)),
         IM_COL32(6, 8, 20, static_cast<int>(153 * amount)));
}

void DrawButton(const engine::Button& button, const Quad& quad, bool aligned, bool pressed, bool hover,
                float k, ImDrawList& draw) {
    const Box box{quad.MinX(), quad.MinY(), quad.MaxX(), quad.MaxY()};
    if (!button.face) {
        // A row of a list: its words only.
        LeftText(draw, button.label, box, std::min(28 * k, (box.y1 - box.y0) * 0.6f),
                 IM_COL32(255, 255, 255, button.interactable ? 255 : 150));
        return;
    }
    DrawButtonFace(button, quad, aligned, pressed, hover, k, draw);
    const ImU32 ink = IM_COL32(255, 255, 255, button.interactable ? 255 : 170);
    const std::string glyph = IconGlyph(button.icon);
    // An icon without words is sized from the button's smaller side and not from the text size, so
    // it fills a square button.
    if (button.label.empty() && !glyph.empty()) {
        CenteredText(draw, glyph, box, std::min(box.x1 - box.x0, box.y1 - box.y0) * 0.6f, ink);
    } else {
        FittedTextIn(draw, ButtonLabel(button, glyph), ButtonLabelBox(box, k), ButtonTextSize(box, k),
                     kSmallestText * k, ink);
    }
}

void DrawSlider(const engine::Slider& slider, const Box& box, ImDrawList& draw) {
    // An empty or reversed range counts as position 0 and avoids a division by zero. For 0 to 200,
    // a value of 50 gives t = 0.25.
    const float span = slider.maxValue - slider.minValue;
    const float t = span > 0 ? engine::Clamp01((slider.value - slider.minValue) / span) : 0;
    // `th` is half the track's thickness, as the track reaches that far above and below cy: a 40
    // px box gets a 16 px track, and the minimum is 6 px.
    const float cy = (box.y0 + box.y1) * 0.5f, th = std::max(3.0f, (box.y1 - box.y0) * 0.2f);
    Fill(draw, ImVec2(box.x0, cy - th), ImVec2(box.x1, cy + th), IM_COL32(60, 60, 70, 220), th);
    const float kx = box.x0 + (box.x1 - box.x0) * t;
    Fill(draw, ImVec2(box.x0, cy - th), ImVec2(kx, cy + th), IM_COL32(70, 160, 240, 255), th);
    // A slider the player cannot move is a progress bar: no thumb to suggest a drag.
    if (slider.interactable) {
        draw.AddCircleFilled(ImVec2(kx, cy), (box.y1 - box.y0) * 0.45f, IM_COL32(250, 250, 250, 255));
    }
}

void DrawField(const engine::InputField& field, const Box& box, float k, bool focused, ImDrawList& draw) {
    Fill(draw, ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), IM_COL32(250, 250, 250, 235), 4 * k);
    draw.AddRect(ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1),
                 focused ? IM_COL32(70, 160, 240, 255) : IM_COL32(120, 120, 120, 255), 4 * k, 0, 2 * k);
    const float size = std::min(24 * k, (box.y1 - box.y0) * 0.6f);
    const bool empty = field.text.empty();
    std::string shown = empty ? field.placeholder : field.text;
    // The caret blinks by the clock: shown in the first half of each second. It is added to the
    // drawn copy, never to the field's text.
    if (focused && std::fmod(ImGui::GetTime(), 1.0) < 0.5) {
        if (empty) {
            shown = "|";
        } else {
            shown += '|';
        }
    }
    LeftText(draw, shown, box, size,
             empty && !focused ? IM_COL32(140, 140, 140, 255) : IM_COL32(20, 20, 20, 255));
}

// The widgets of `o` and of its shown children, as they were drawn before it was hidden.
void CollectShown(const engine::SceneObject& o, std::vector<const engine::Widget*>& out) {
    // Tests each child's own active flag and not the whole hierarchy: the page at the top is
    // already hidden, so by the hierarchy everything in it would count as inactive and nothing
    // would be left to fade.
    for (const auto& c : o.components()) {
        if (const auto* w = dynamic_cast<const engine::Widget*>(c.get()); w && w->enabled()) {
            out.push_back(w);
        }
    }
    for (const engine::SceneObject* child : o.children()) {
        if (child->activeSelf() && !child->destroyed()) {
            CollectShown(*child, out);
        }
    }
}

}  // namespace

void WidgetLayer::Draw(const std::vector<engine::Widget*>& widgets, std::size_t first, const View& view,
                       ImDrawList& draw) {
    const std::size_t modal = ModalStart(widgets);
    // Beneath the open modal panel the screen is dimmed to 40 %.
    for (std::size_t i = first; i < widgets.size(); ++i) {
        // The dim has to go in just before the modal panel's first widget: everything already in
        // the list is darkened, and the panel drawn after it is not.
        if (i == modal) {
            DimScreen(view, 1, draw);
        }
        if (!InWorld(*widgets[i])) {
            DrawWidget(*widgets[i], view, {}, draw);
        }
    }
    if (modal < widgets.size() && modal < first) {
        DimScreen(view, 1, draw);
    }
}

// Draws one widget of any type, for both live pages and pages fading out. `leaving` adds a
// downward slide and an opacity; hovering is ignored while a page fades.
void WidgetLayer::DrawWidget(const engine::Widget& w, const View& view, const Leaving& leaving,
                             ImDrawList& draw) {
    Affine2 m = WidgetToScreen(w, view.width, view.height);
    // Scaled away (a key shrunk to nothing, a coin before its pop): nothing to draw.
    if (std::fabs(m.Determinant()) < 1e-4f) {
        return;
    }
    const Placement rest = Place(w, view.width, view.height);
    // The slide is given in layout pixels, so it is scaled to the window before it moves the
    // transform.
    m.ty += leaving.slide * rest.scale;
    const Quad quad = MapBox(m, rest.x0, rest.y0, rest.x1, rest.y1);
    const bool aligned = m.AxisAligned();
    const Box box{quad.MinX(), quad.MinY(), quad.MaxX(), quad.MaxY()};
    const float k = m.ScaleY() * rest.scale;  // text and strokes follow the widget's scale
    const bool hover = !leaving.fading && box.Contains(hoverX_, hoverY_);
    // Remembers where this widget's vertices begin, so the fade at the end touches them and
    // nothing drawn earlier.
    const int firstVertex = draw.VtxBuffer.Size;
    if (const auto* image = dynamic_cast<const engine::Image*>(&w)) {
        DrawImage(*image, quad, aligned, k, draw);
    } else if (const auto* text = dynamic_cast<const engine::Text*>(&w)) {
        if (!text->text.empty()) {
            float pop = 1;
            const std::string shown =
                text->countUp ? counts_.Shown(*text, ImGui::GetTime(), &pop) : text->text;
            FittedTextIn(draw, shown, box, text->fontSize * k * pop, kSmallestText * k,
                         ToImColor(text->color), text->ellipsis);
        }
    } else if (const auto* button = dynamic_cast<const engine::Button*>(&w)) {
        DrawButton(*button, quad, aligned, pressedButton_ == button, hover, k, draw);
    } else if (const auto* toggle = dynamic_cast<const engine::Toggle*>(&w)) {
        DrawSwitch(draw, box, toggle->isOn, k);
    } else if (const auto* slider = dynamic_cast<const engine::Slider*>(&w)) {
        DrawSlider(*slider, box, draw);
    } else if (const auto* field = dynamic_cast<const engine::InputField*>(&w)) {
        DrawField(*field, box, k, focus_ == field, draw);
    }
    // A widget at full opacity skips the pass over its vertices.
    if (const float fade = GroupAlpha(w) * leaving.alpha; fade < 0.999f) {
        FadeVertices(draw, firstVertex, fade);
    }
}

// Draws pages that were hidden less than `fadeOut` seconds ago. Their widgets are no longer in the
// list from DrawList, so they are collected again here and sorted by `order` alone; in-world ones
// are left out.
void WidgetLayer::DrawLeaving(engine::World& world, const View& view, ImDrawList& draw) {
    const double now = world.time().unscaledTime;
    const bool modalOpen = engine::TopModal(world) != nullptr;
    for (const engine::WidgetGroup* group : world.FindObjectsOfType<engine::WidgetGroup>(true)) {
        const engine::SceneObject& page = group->object();
        // The page's progress through its fade, 0 at the moment of hiding and 1 at the end.
        // Without a fade time it is 1 at once, which the test below skips.
        const double t = group->fadeOut > 0 ? (now - group->hiddenAt) / group->fadeOut : 1;
        // Shown again, or gone with what held it (a scene left, a parent hidden): nothing fades.
        if (t < 0 || t >= 1 || page.activeInHierarchy() ||
            (page.parent() && !page.parent()->activeInHierarchy())) {
            continue;
        }
        // Squaring makes the page leave slowly at first. With a fade of 0.2 s, 0.1 s after hiding
        // t is 0.5 and ease 0.25: opacity 0.75 and a slide of 6 layout pixels.
        const float ease = static_cast<float>(t * t);  // ease in
        Leaving leaving{1 - ease, 24 * ease, true};
        // A modal page closing onto the menu takes its dim away with it.
        if (!modalOpen && page.GetComponent<engine::ModalPanel>()) {
            DimScreen(view, leaving.alpha, draw);
        }
        std::vector<const engine::Widget*> widgets;
        CollectShown(page, widgets);
        std::stable_sort(
            widgets.begin(), widgets.end(),
            [](const engine::Widget* a, const engine::Widget* b) { return a->order < b->order; });
        for (const engine::Widget* w : widgets) {
            if (!InWorld(*w)) {
                DrawWidget(*w, view, leaving, draw);
            }
        }
    }
}

void WidgetLayer::DrawImage(const engine::Image& image, const Quad& quad, bool aligned, float k,
                            ImDrawList& draw) {
    const engine::Color c = image.color;
    // An image this clear would add vertices without showing anything.
    if (c.a <= 0.002f) {
        return;
    }
    const Box box{quad.MinX(), quad.MinY(), quad.MaxX(), quad.MaxY()};
    const float side = std::min(box.x1 - box.x0, box.y1 - box.y0);
    const ImVec2 centre((box.x0 + box.x1) * 0.5f, (box.y0 + box.y1) * 0.5f);
    if (image.sprite == "coin") {
        // A coin: a gold disc with a darker rim and a lighter face.
        float r = side * 0.5f;
        draw.AddCircleFilled(centre, r, ToImColor({c.r * 0.7f, c.g * 0.55f, c.b * 0.3f, c.a}));
        draw.AddCircleFilled(centre, r * 0.8f, ToImColor(c));
        draw.AddCircle(centre, r * 0.55f, ToImColor({1, 1, 0.8f, c.a * 0.8f}), 0, std::max(1.0f, r * 0.1f));
        return;
    }
    if (image.sprite.starts_with("figure")) {
        // What follows the first '+' is handed to DrawFigure as a separate string, so "figure+abc"
        // passes "abc"; without a '+' it gets an empty one.
        const std::size_t plus = image.sprite.find('+');
        DrawFigure(draw, box.x0, box.y0, box.x1, box.y1, c,
                   plus == std::string::npos ? std::string() : image.sprite.substr(plus + 1));
        return;
    }
    // A turned panel does not stop here, since DrawPanel can only draw upright boxes; it goes on
    // through the cases below.
    if (image.sprite == "panel" && aligned) {
        DrawPanel(c, box, k, draw);
        return;
    }
    if (image.sprite == "sector") {
        DrawSector(quad, c, draw);
        return;
    }
    if (image.sprite == "wheel") {
        DrawWheelRim(quad, c, k, draw);
        return;
    }
    if (image.sprite == "hub") {
        DrawHub(box, c, k, draw);
        return;
    }
    if (image.sprite == "pointer") {
        DrawPointer(box, c, k, draw);
        return;
    }
    if (image.sprite == "confetti") {
        DrawConfetti(box, image.fillAmount, k, draw);
        return;
    }
    if (image.sprite == "backdrop") {
        DrawBackdrop(box, k, draw);
        return;
    }
    if (image.sprite == "logo") {
        DrawLogo(box, k, draw);
        return;
    }
    if (image.sprite == "toggle") {
        // The switch's state is read from the image's colour: clearly more green than red means
        // on. A colour of (0.3, 0.8, 0.3) is on, as 0.8 > 0.5; an even grey is off.
        DrawSwitch(draw, box, c.g > c.r + 0.2f, k, c);
        return;
    }
    if (std::string glyph = IconGlyph(image.sprite); !glyph.empty()) {
        // A dark drop under the glyph keeps it readable over any background.
        float size = side * 0.95f;
        Box shadow{box.x0 + size * 0.04f, box.y0 + size * 0.05f, box.x1 + size * 0.04f,
                   box.y1 + size * 0.05f};
        CenteredText(draw, glyph, shadow, size, IM_COL32(0, 0, 0, static_cast<int>(110 * c.a)));
        CenteredText(draw, glyph, box, size, ToImColor(c));
        return;
    }
    float fill = engine::Clamp01(image.fillAmount);
    if (fill <= 0) {
        return;
    }
    if (aligned) {
        Fill(draw, ImVec2(box.x0, box.y0), ImVec2(box.x0 + (box.x1 - box.x0) * fill, box.y1), ToImColor(c));
    } else {
        FillQuad(draw, quad, ToImColor(c));
    }
}

namespace {

// The panel a widget belongs to: the nearest object above it with a panel's background (an image
// with a rectangle), else its root.
const engine::SceneObject* PanelOf(const engine::Widget& w) {
    // The search starts above the widget, so an image never counts as its own panel. `last`
    // follows the walk, so without a background the root is returned, or the widget's own object
    // if it has no parent; the result is never null.
    const engine::SceneObject* o = w.object().parent();
    const engine::SceneObject* last = &w.object();
    for (; o; o = o->parent()) {
        const auto* image = o->GetComponent<engine::Image>();
        if (image && image->rect.width > 0 && image->rect.height > 0) {
            return o;
        }
        last = o;
    }
    return last;
}

bool Within(const engine::SceneObject& o, const engine::SceneObject& ancestor) {
    // An object counts as within itself.
    for (const engine::SceneObject* p = &o; p; p = p->parent()) {
        if (p == &ancestor) {
            return true;
        }
    }
    return false;
}

// Whether an opaque panel drawn later covers the widget whole (so the player sees none of it).
bool Hidden(const std::vector<engine::Widget*>& widgets, std::size_t index, int width, int height) {
    const engine::Widget& w = *widgets[index];
    const Box box = ScreenBox(w, width, height);
    for (std::size_t j = index + 1; j < widgets.size(); ++j) {
        const auto* image = dynamic_cast<const engine::Image*>(widgets[j]);
        // An image on the widget's own object or below it is part of that widget and cannot hide
        // it. One that is translucent, or has a sprite other than "panel", lets something show
        // through.
        if (!image || image->color.a < kOpaque || (!image->sprite.empty() && image->sprite != "panel") ||
            InWorld(*image) || Within(image->object(), w.object())) {
            continue;
        }
        const Box over = ScreenBox(*image, width, height);
        // One panel must cover the whole box; two that hide it only together do not count.
        if (over.x0 <= box.x0 && over.y0 <= box.y0 && over.x1 >= box.x1 && over.y1 >= box.y1) {
            return true;
        }
    }
    return false;
}

std::string Quoted(const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
        // Line breaks become spaces, so each fault stays on one line of the report.
        q += c == '\n' ? ' ' : c;
    }
    return q + "\"";
}

}  // namespace

// Checks the widgets as they would be shown in a window of this size and returns one line per
// fault found, or an empty list. It uses the same placement, label and fitting helpers as the
// drawing, so a change in those is checked too.
std::vector<std::string> WidgetLayer::Audit(engine::World& world, int width, int height) {
    const ImFont& font = MeasuringFont();
    const std::vector<engine::Widget*> widgets = DrawList(world);
    std::vector<std::string> faults;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    std::vector<const engine::ModalPanel*> modals;
    std::vector<std::size_t> veils;
    // A control kept for the pairwise overlap test, with its place in the draw order, its box, and
    // the panel and modal panel it belongs to.
    struct Pressable {
        std::size_t index;
        const engine::Widget* widget;
        Box box;
        const engine::SceneObject* panel;
        const engine::ModalPanel* modal;
    };
    std::vector<Pressable> pressables;
    for (std::size_t index = 0; index < widgets.size(); ++index) {
        const engine::Widget* widget = widgets[index];
        // What draws nothing (a page's clear backdrop) has no place to keep.
        const auto* clear = dynamic_cast<const engine::Image*>(widget);
        if (InWorld(*widget) || Hidden(widgets, index, width, height) ||
            (clear && clear->color.a <= 0.002f)) {
            continue;
        }
        if (IsVeil(*widget)) {
            veils.push_back(index);
        }
        const std::string& name = widget->object().name();
        const Affine2 m = WidgetToScreen(*widget, width, height);
        if (std::fabs(m.Determinant()) < 1e-4f) {
            continue;
        }
        const Box box = ScreenBox(*widget, width, height);
        const float k = m.ScaleY() * Place(*widget, width, height).scale;
        // One pixel of tolerance on each side absorbs rounding.
        if (box.x0 < -1 || box.y0 < -1 || box.x1 > w + 1 || box.y1 > h + 1) {
            faults.push_back("off screen: " + name);
        }
        if (const engine::ModalPanel* modal = engine::ModalOf(*widget);
            modal && std::find(modals.begin(), modals.end(), modal) == modals.end()) {
            modals.push_back(modal);
        }
        if (const auto* text = dynamic_cast<const engine::Text*>(widget); text && !text->text.empty()) {
            if (!FitText(font, text->text, box.x1 - box.x0, box.y1 - box.y0, text->fontSize * k,
                         kSmallestText * k, text->ellipsis)
                     .fits) {
                faults.push_back("text leaves its widget: " + name + " " + Quoted(text->text));
            }
            // ... nor the panel it is written on, be that panel on top or dimmed beneath a modal one.
            const engine::SceneObject* panel = PanelOf(*widget);
            // PanelOf may have fallen back to a root without an image; then there is no background
            // the text could leave.
            if (const auto* face = panel->GetComponent<engine::Image>(); face && face->isActiveAndEnabled()) {
                const Box within = ScreenBox(*face, width, height);
                if (box.x0 < within.x0 - 1 || box.y0 < within.y0 - 1 || box.x1 > within.x1 + 1 ||
                    box.y1 > within.y1 + 1) {
                    faults.push_back("text leaves its panel: " + name + " (" + panel->name() + ") " +
                                     Quoted(text->text));
                }
            }
        } else if (const auto* button = dynamic_cast<const engine::Button*>(widget);
                   button && !button->label.empty()) {
            const Box inner = ButtonLabelBox(box, k);
            const std::string label = ButtonLabel(*button, IconGlyph(button->icon));
            if (!FitText(font, label, inner.x1 - inner.x0, inner.y1 - inner.y0, ButtonTextSize(box, k),
                         kSmallestText * k)
                     .fits) {
                faults.push_back("text leaves its widget: " + name + " " + Quoted(button->label));
            }
        }
        if (Interactive(*widget)) {
            pressables.push_back({index, widget, box, PanelOf(*widget), engine::ModalOf(*widget)});
        }
    }
    if (modals.size() > 1) {
        faults.push_back("two modal panels at once: " + modals[0]->object().name() + ", " +
                         modals[1]->object().name());
    }
    // A modal panel inside another shows with it, whatever the stack says.
    for (const engine::ModalPanel* m : world.FindObjectsOfType<engine::ModalPanel>()) {
        // Looks at ancestors only, and stops at the first active one, so each inner panel is
        // reported once.
        for (const engine::SceneObject* o = m->object().parent(); o; o = o->parent()) {
            if (const auto* outer = o->GetComponent<engine::ModalPanel>();
                outer && outer->isActiveAndEnabled()) {
                faults.push_back("two modal panels at once: " + m->object().name() + " inside " + o->name());
                break;
            }
        }
    }
    for (std::size_t i = 0; i < pressables.size(); ++i) {
        for (std::size_t j = i + 1; j < pressables.size(); ++j) {
            const Pressable& a = pressables[i];
            const Pressable& b = pressables[j];
            // Beneath an open modal panel nothing is pressed, so only equals can collide.
            // ... and a page's veil between them puts the later one's page in front.
            const bool veiled = std::any_of(veils.begin(), veils.end(),
                                            [&](std::size_t v) { return v > a.index && v < b.index; });
            // Controls in the same panel are not compared with each other.
            if (a.panel == b.panel || a.modal != b.modal || veiled) {
                continue;
            }
            // The width and height of the shared area; a negative value means a gap. Boxes from 10
            // to 110 and from 100 to 200 share 10 px, while boxes that merely touch give 0 and
            // pass.
            const float ox = std::min(a.box.x1, b.box.x1) - std::max(a.box.x0, b.box.x0);
            const float oy = std::min(a.box.y1, b.box.y1) - std::max(a.box.y0, b.box.y0);
            if (ox > 1 && oy > 1) {
                faults.push_back("overlap: " + a.widget->object().name() + " (" + a.panel->name() + ") and " +
                                 b.widget->object().name() + " (" + b.panel->name() + ")");
            }
        }
    }
    return faults;
}

}  // namespace viewer

namespace viewer {
namespace {

// Amounts count up over 400 ms (ease out), then pop to 1.15 times their size and settle in 150 ms.
constexpr double kCountSeconds = 0.4;
constexpr double kPopSeconds = 0.15;

// Keeps the decimals the text itself uses, so the digits after the point do not come and go while
// counting.
std::string Format(double value, int decimals) {
    char out[64];
    std::snprintf(out, sizeof out, "%.*f", decimals, value);
    return out;
}

// The first number in `text`: where it starts, its length and its decimals.
bool FindNumber(const std::string& text, std::size_t* at, std::size_t* length, int* decimals, double* value) {
    // The outputs are written only when a digit is found; on false the caller must not use them.
    const std::size_t start = text.find_first_of("0123456789");
    if (start == std::string::npos) {
        return false;
    }
    std::size_t end = start;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    *decimals = 0;
    // A point belongs to the number only when a digit follows, so "Level 3." gives 3 with no
    // decimals, while "1.50" gives two.
    if (end + 1 < text.size() && text[end] == '.' &&
        std::isdigit(static_cast<unsigned char>(text[end + 1]))) {
        std::size_t d = end + 1;
        while (d < text.size() && std::isdigit(static_cast<unsigned char>(text[d]))) {
            ++d;
        }
        *decimals = static_cast<int>(d - end - 1);
        end = d;
    }
    // A minus directly before the digits is part of the number: "-12.50" has length 6 and 2
    // decimals. Replacing it as a whole avoids a doubled sign when the running value is written
    // back.
    const bool negative = start > 0 && text[start - 1] == '-';
    *at = negative ? start - 1 : start;
    *length = end - *at;
    *value = std::strtod(text.c_str() + *at, nullptr);
    return true;
}

}  // namespace

// Returns the text with its first number replaced by the running value and sets the size factor in
// `pop`. A count starts when the number changes; a change in the words around it alone does not
// start one.
std::string WidgetLayer::Counts::Shown(const engine::Text& text, double now, float* pop) {
    *pop = 1;
    std::size_t at = 0, length = 0;
    int decimals = 0;
    double value = 0;
    if (!FindNumber(text.text, &at, &length, &decimals, &value)) {
        return text.text;
    }
    // Entries whose text is gone are dropped first, so the list does not keep growing as pages
    // come and go.
    std::erase_if(counts_, [](const Count& c) { return !c.text; });
    auto it =
        std::find_if(counts_.begin(), counts_.end(), [&](const Count& c) { return c.text.get() == &text; });
    if (it == counts_.end()) {
        // The first time a text is seen its number stands at once; a start of -1 marks that no
        // count has run yet.
        counts_.push_back({engine::Ref<const engine::Text>(&text), value, value, -1});
        return text.text;
    }
    Count& c = *it;
    // An entry that has not counted yet is treated as long finished, so `current` comes out as its
    // target value.
    const double t = c.start < 0 ? 1e9 : now - c.start;
    // Cubic ease out: fast at first, slow near the end. From 100 to 200, 0.2 s in, the factor is 1
    // - 0.5^3 = 0.875 and the value 187.5.
    const double eased = 1 - std::pow(1 - std::min(1.0, t / kCountSeconds), 3);
    const double current = c.from + (c.to - c.from) * eased;
    // `current` was worked out from the old target, so a change in mid-count goes on from the
    // number on screen without a jump: if the target turns to 300 at 187.5, the next count runs
    // from 187.5.
    if (value != c.to) {
        c.from = current;
        c.to = value;
        c.start = now;
        return text.text.substr(0, at) + Format(current, decimals) + text.text.substr(at + length);
    }
    if (t < kCountSeconds) {
        return text.text.substr(0, at) + Format(current, decimals) + text.text.substr(at + length);
    }
    if (t < kCountSeconds + kPopSeconds) {
        // Half a sine wave over the pop: the factor is 1 at both ends and peaks at 1.15 in the
        // middle, 0.475 s after the count began.
        const double p = (t - kCountSeconds) / kPopSeconds;
        *pop = static_cast<float>(1 + 0.15 * std::sin(p * 3.14159265));
    }
    return text.text;
}

}  // namespace viewer
