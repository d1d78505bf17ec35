#include "app/viewer/WidgetLayer.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/viewer/FigureArt.h"
#include "app/viewer/Icons.h"
#include "app/viewer/UiGl.h"
#include "engine/SceneObject.h"

namespace viewer {
namespace {

// An image at least this opaque shows nothing of what lies under it.
constexpr float kOpaque = 0.99f;

ImU32 ToImColor(engine::Color c, float alphaScale = 1) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alphaScale));
}

struct Box {
    float x0, y0, x1, y1;
    bool Contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

Box PixelRect(const engine::UiRect& r, int width, int height) {
    float w = static_cast<float>(width), h = static_cast<float>(height);
    return {r.x * w, r.y * h, (r.x + r.width) * w, (r.y + r.height) * h};
}

// A widget with no screen rectangle floats over its object in the 3D view (health bars).
bool InWorld(const engine::Widget& w) {
    return w.rect.width <= 0 || w.rect.height <= 0;
}

// Where a widget is drawn (and can be pressed): its rectangle through its transform.
Box ScreenBox(const engine::Widget& w, int width, int height) {
    Box r = PixelRect(w.rect, width, height);
    const Affine2 m = WidgetToScreen(w, width, height);
    if (std::fabs(m.Determinant()) < 1e-4f) {
        return {-1, -1, -1, -1};
    }
    const Quad q = MapBox(m, r.x0, r.y0, r.x1, r.y1);
    return {q.MinX(), q.MinY(), q.MaxX(), q.MaxY()};
}

bool Interactive(const engine::Widget& w) {
    return dynamic_cast<const engine::Button*>(&w) || dynamic_cast<const engine::Toggle*>(&w) ||
           dynamic_cast<const engine::Slider*>(&w) || dynamic_cast<const engine::InputField*>(&w);
}

void CenteredText(ImDrawList& draw, const std::string& text, Box box, float size, ImU32 colour) {
    ImFont* font = ImGui::GetFont();
    ImVec2 extent = font->CalcTextSizeA(size, box.x1 - box.x0, 0, text.c_str());
    float x = std::max(box.x0, (box.x0 + box.x1 - extent.x) * 0.5f);
    float y = (box.y0 + box.y1 - extent.y) * 0.5f;
    draw.AddText(font, size, ImVec2(x, y), colour, text.c_str(), nullptr, box.x1 - box.x0);
}

void LeftText(ImDrawList& draw, const std::string& text, Box box, float size, ImU32 colour) {
    ImFont* font = ImGui::GetFont();
    float y = (box.y0 + box.y1 - size) * 0.5f;
    draw.PushClipRect(ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), true);
    draw.AddText(font, size, ImVec2(box.x0 + size * 0.3f, y), colour, text.c_str());
    draw.PopClipRect();
}

// A plain filled rectangle, drawn without the font texture.
void Fill(ImDrawList& draw, ImVec2 a, ImVec2 b, ImU32 colour, float rounding = 0) {
    draw.AddCallback(&UiBeginSolid, nullptr);
    draw.AddRectFilled(a, b, colour, rounding);
    draw.AddCallback(&UiEndSolid, nullptr);
}

void FillQuad(ImDrawList& draw, const Quad& q, ImU32 colour) {
    draw.AddCallback(&UiBeginSolid, nullptr);
    draw.AddQuadFilled(ImVec2(q.p[0].x, q.p[0].y), ImVec2(q.p[1].x, q.p[1].y), ImVec2(q.p[2].x, q.p[2].y),
                       ImVec2(q.p[3].x, q.p[3].y), colour);
    draw.AddCallback(&UiEndSolid, nullptr);
}

// An on / off switch: a pill with its knob at the lit end and the state written on it.
void DrawSwitch(ImDrawList& draw, Box box, bool on, float k, engine::Color lit = {0.3f, 0.8f, 0.3f, 1}) {
    float h = std::min(box.y1 - box.y0, (box.x1 - box.x0) * 0.55f);
    float w = std::min(box.x1 - box.x0, h * 2.0f);
    ImVec2 a((box.x0 + box.x1 - w) * 0.5f, (box.y0 + box.y1 - h) * 0.5f), b(a.x + w, a.y + h);
    engine::Color face = on ? lit : engine::Color{0.45f, 0.45f, 0.48f, 1};
    Fill(draw, a, b, ToImColor(face), h * 0.5f);
    float r = h * 0.4f;
    ImVec2 knob(on ? b.x - h * 0.5f : a.x + h * 0.5f, (a.y + b.y) * 0.5f);
    draw.AddCircleFilled(knob, r, IM_COL32(250, 250, 250, 255));
    Box label = on ? Box{a.x, a.y, knob.x - r, b.y} : Box{knob.x + r, a.y, b.x, b.y};
    CenteredText(draw, on ? "ON" : "OFF", label, std::min(18 * k, h * 0.5f), IM_COL32(255, 255, 255, 255));
}

bool CoversScreen(const engine::Image& image) {
    const engine::UiRect& r = image.rect;
    return r.x <= 0 && r.y <= 0 && r.x + r.width >= 1 && r.y + r.height >= 1 && image.fillAmount >= 1;
}

std::size_t CodepointCount(const std::string& s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::vector<engine::Widget*> WidgetLayer::DrawList(engine::World& world) {
    std::vector<engine::Widget*> widgets;
    for (engine::Widget* w : world.FindObjectsOfType<engine::Widget>()) {
        if (w->isActiveAndEnabled()) {
            widgets.push_back(w);
        }
    }
    std::stable_sort(widgets.begin(), widgets.end(),
                     [](const engine::Widget* a, const engine::Widget* b) { return a->order < b->order; });
    // What floats over the 3D view lies beneath every page.
    std::stable_partition(widgets.begin(), widgets.end(),
                          [](const engine::Widget* w) { return InWorld(*w); });
    return widgets;
}

bool WidgetLayer::PointerDown(engine::World& world, float x, float y, int width, int height) {
    hoverX_ = x;
    hoverY_ = y;
    std::vector<engine::Widget*> widgets = DrawList(world);
    engine::Widget* hit = nullptr;
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        if (Interactive(**it) && !InWorld(**it) && ScreenBox(**it, width, height).Contains(x, y)) {
            hit = *it;
            break;
        }
        // What an opaque full-screen page hides cannot be pressed (the menu's loading cover over Play);
        // see-through veils keep the widgets under them live.
        if (const auto* image = dynamic_cast<const engine::Image*>(*it);
            image && CoversScreen(*image) && image->color.a >= kOpaque) {
            break;
        }
    }
    auto* field = dynamic_cast<engine::InputField*>(hit);
    if (focus_ && focus_.get() != field) {
        EndEdit();
    }
    if (!hit) {
        return false;
    }
    if (auto* button = dynamic_cast<engine::Button*>(hit)) {
        pressedButton_ = button;
    } else if (auto* toggle = dynamic_cast<engine::Toggle*>(hit)) {
        pressedToggle_ = toggle;
    } else if (auto* slider = dynamic_cast<engine::Slider*>(hit)) {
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
    float t = span > 0 ? engine::Clamp01((x - box.x0) / span) : 0;
    slider.SetValue(slider.minValue + t * (slider.maxValue - slider.minValue));
}

void WidgetLayer::PointerMove(float x, float y, int width, int) {
    hoverX_ = x;
    hoverY_ = y;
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
        pressedButton_.Reset();
        button->Click();
    }
    if (engine::Toggle* toggle = pressedToggle_.get(); toggle && toggle->interactable &&
                                                       toggle->isActiveAndEnabled() &&
                                                       ScreenBox(*toggle, width, height).Contains(x, y)) {
        pressedToggle_.Reset();
        toggle->SetIsOn(!toggle->isOn);
    }
    pressedButton_.Reset();
    pressedToggle_.Reset();
    draggedSlider_.Reset();
}

void WidgetLayer::TextInput(const std::string& utf8) {
    engine::InputField* field = focus_.get();
    if (!field || !field->isActiveAndEnabled()) {
        return;
    }
    std::string text = field->text;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t len = 1;
        while (i + len < utf8.size() && (static_cast<unsigned char>(utf8[i + len]) & 0xC0) == 0x80) {
            ++len;
        }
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
    std::size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.erase(end);
    field->SetText(text);
}

void WidgetLayer::EndEdit() {
    engine::InputField* field = focus_.get();
    focus_.Reset();
    if (field && field->isActiveAndEnabled()) {
        field->Submit();
    }
}

std::size_t WidgetLayer::FoldBackdrops(const std::vector<engine::Widget*>& widgets, std::size_t first,
                                       ScreenTint* tint) {
    std::size_t n = first;
    for (; n < widgets.size(); ++n) {
        const auto* image = dynamic_cast<const engine::Image*>(widgets[n]);
        if (!image || !CoversScreen(*image) || !WidgetToScreen(*image, 2, 2).AxisAligned() ||
            WidgetToScreen(*image, 2, 2).Determinant() < 0.999f) {
            break;
        }
        // Blending c over the view: view * (1 - a) + c * a.
        float a = engine::Clamp01(image->color.a);
        tint->scale *= 1 - a;
        tint->add = {tint->add.r * (1 - a) + image->color.r * a, tint->add.g * (1 - a) + image->color.g * a,
                     tint->add.b * (1 - a) + image->color.b * a, 1};
    }
    return n;
}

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
        if (p.z <= 0 || p.x + hw < 0 || p.x - hw > w || p.y + hh < 0 || p.y - hh > h) {
            continue;
        }
        // Square corners: a bar is two triangles, where rounded ones cost a software rasteriser
        // dozens each, and a fight has a bar over every fighter.
        Box box{p.x - hw, p.y - hh, p.x + hw, p.y + hh};
        Fill(draw, ImVec2(box.x0 - scale, box.y0 - scale), ImVec2(box.x1 + scale, box.y1 + scale),
             tinted({0.08f, 0.08f, 0.08f, 0.75f}));
        float fill = engine::Clamp01(image->fillAmount);
        if (fill > 0 && image->color.a > 0.002f) {
            Fill(draw, ImVec2(box.x0, box.y0), ImVec2(box.x0 + (box.x1 - box.x0) * fill, box.y1),
                 tinted(image->color));
        }
    }
}

void WidgetLayer::Draw(const std::vector<engine::Widget*>& widgets, std::size_t first, const View& view,
                       ImDrawList& draw) {
    const int width = view.width, height = view.height;
    const float scale = LayoutScale(height);
    for (std::size_t i = first; i < widgets.size(); ++i) {
        engine::Widget* w = widgets[i];
        if (InWorld(*w)) {
            continue;
        }
        const Affine2 m = WidgetToScreen(*w, width, height);
        // Scaled away (a key shrunk to nothing, a coin before its pop): nothing to draw.
        if (std::fabs(m.Determinant()) < 1e-4f) {
            continue;
        }
        const Box rest = PixelRect(w->rect, width, height);
        const Quad quad = MapBox(m, rest.x0, rest.y0, rest.x1, rest.y1);
        const bool aligned = m.AxisAligned();
        const Box box{quad.MinX(), quad.MinY(), quad.MaxX(), quad.MaxY()};
        const float k = m.ScaleY() * scale;  // text and strokes follow the widget's scale
        const bool hover = box.Contains(hoverX_, hoverY_);
        if (auto* image = dynamic_cast<engine::Image*>(w)) {
            DrawImage(*image, quad, aligned, k, draw);
        } else if (auto* text = dynamic_cast<engine::Text*>(w)) {
            if (!text->text.empty()) {
                CenteredText(draw, text->text, box, text->fontSize * k, ToImColor(text->color));
            }
        } else if (auto* row = dynamic_cast<engine::Button*>(w); row && !row->face) {
            LeftText(draw, row->label, box, std::min(28 * k, (box.y1 - box.y0) * 0.6f),
                     IM_COL32(255, 255, 255, row->interactable ? 255 : 150));
        } else if (auto* button = dynamic_cast<engine::Button*>(w)) {
            bool pressed = pressedButton_ == button;
            engine::Color face = !button->interactable ? engine::Color{0.35f, 0.35f, 0.38f, 0.9f}
                                 : pressed             ? engine::Color{0.85f, 0.55f, 0.1f, 1}
                                 : hover               ? engine::Color{1, 0.72f, 0.2f, 1}
                                                       : engine::Color{0.95f, 0.62f, 0.12f, 1};
            float round = 8 * k;
            if (aligned) {
                // The face on a dark rim that is deeper below: an outline and a lip, so the button
                // reads as raised; two fills, no stroke (a thick smooth line is many triangles).
                const float rim = 2 * k;
                Fill(draw, ImVec2(box.x0 - rim, box.y0 - rim), ImVec2(box.x1 + rim, box.y1 + rim + 3 * k),
                     IM_COL32(84, 42, 0, 255), round + rim);
                Fill(draw, ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), ToImColor(face), round);
            } else {
                FillQuad(draw, quad, ToImColor(face));
            }
            float size = std::min(28 * k, (box.y1 - box.y0) * 0.6f);
            ImU32 ink = IM_COL32(255, 255, 255, button->interactable ? 255 : 150);
            std::string glyph = IconGlyph(button->icon);
            if (button->label.empty() && !glyph.empty()) {
                CenteredText(draw, glyph, box, std::min(box.x1 - box.x0, box.y1 - box.y0) * 0.6f, ink);
            } else {
                CenteredText(draw, glyph.empty() ? button->label : glyph + "  " + button->label, box, size,
                             ink);
            }
        } else if (auto* toggle = dynamic_cast<engine::Toggle*>(w)) {
            DrawSwitch(draw, box, toggle->isOn, k);
        } else if (auto* slider = dynamic_cast<engine::Slider*>(w)) {
            float span = slider->maxValue - slider->minValue;
            float t = span > 0 ? engine::Clamp01((slider->value - slider->minValue) / span) : 0;
            float cy = (box.y0 + box.y1) * 0.5f, th = std::max(3.0f, (box.y1 - box.y0) * 0.2f);
            Fill(draw, ImVec2(box.x0, cy - th), ImVec2(box.x1, cy + th), IM_COL32(60, 60, 70, 220), th);
            float kx = box.x0 + (box.x1 - box.x0) * t;
            Fill(draw, ImVec2(box.x0, cy - th), ImVec2(kx, cy + th), IM_COL32(70, 160, 240, 255), th);
            draw.AddCircleFilled(ImVec2(kx, cy), (box.y1 - box.y0) * 0.45f, IM_COL32(250, 250, 250, 255));
        } else if (auto* field = dynamic_cast<engine::InputField*>(w)) {
            bool focused = focus_ == field;
            Fill(draw, ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), IM_COL32(250, 250, 250, 235), 4 * k);
            draw.AddRect(ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1),
                         focused ? IM_COL32(70, 160, 240, 255) : IM_COL32(120, 120, 120, 255), 4 * k, 0,
                         2 * k);
            float size = std::min(24 * k, (box.y1 - box.y0) * 0.6f);
            bool empty = field->text.empty();
            std::string shown = empty ? field->placeholder : field->text;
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
    }
}

void WidgetLayer::DrawImage(const engine::Image& image, const Quad& quad, bool aligned, float k,
                            ImDrawList& draw) {
    const engine::Color c = image.color;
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
        const std::size_t plus = image.sprite.find('+');
        DrawFigure(draw, box.x0, box.y0, box.x1, box.y1, c,
                   plus == std::string::npos ? std::string() : image.sprite.substr(plus + 1));
        return;
    }
    if (image.sprite == "toggle") {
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

}  // namespace viewer
