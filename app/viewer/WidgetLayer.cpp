#include "app/viewer/WidgetLayer.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/viewer/UiGl.h"
#include "engine/SceneObject.h"

namespace viewer {
namespace {

// Widget layouts are made for a 720-pixel-high screen; fonts scale with the window.
constexpr float kLayoutHeight = 720;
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
    return widgets;
}

bool WidgetLayer::PointerDown(engine::World& world, float x, float y, int width, int height) {
    hoverX_ = x;
    hoverY_ = y;
    std::vector<engine::Widget*> widgets = DrawList(world);
    engine::Widget* hit = nullptr;
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        if (Interactive(**it) && PixelRect((*it)->rect, width, height).Contains(x, y)) {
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
    Box box = PixelRect(slider.rect, width, 1);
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
        button && PixelRect(button->rect, width, height).Contains(x, y)) {
        pressedButton_.Reset();
        button->Click();
    }
    if (engine::Toggle* toggle = pressedToggle_.get();
        toggle && toggle->interactable && toggle->isActiveAndEnabled() &&
        PixelRect(toggle->rect, width, height).Contains(x, y)) {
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

std::size_t WidgetLayer::FoldBackdrops(const std::vector<engine::Widget*>& widgets, ScreenTint* tint) {
    std::size_t n = 0;
    for (; n < widgets.size(); ++n) {
        const auto* image = dynamic_cast<const engine::Image*>(widgets[n]);
        if (!image) {
            break;
        }
        if (!CoversScreen(*image)) {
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

void WidgetLayer::Draw(const std::vector<engine::Widget*>& widgets, std::size_t first, const View& view,
                       ImDrawList& draw) {
    const int width = view.width, height = view.height;
    const float scale = static_cast<float>(height) / kLayoutHeight;
    for (std::size_t i = first; i < widgets.size(); ++i) {
        engine::Widget* w = widgets[i];
        Box box = PixelRect(w->rect, width, height);
        bool inWorld = w->rect.width <= 0 || w->rect.height <= 0;
        if (inWorld) {
            // A widget with no screen rectangle floats over its object (health bars): a small bar
            // centred on the object's projected position.
            engine::Vec3 p = ProjectToWindow(view, w->object().transform().position());
            if (p.z <= 0) {
                continue;
            }
            float hw = 36 * scale, hh = 5 * scale;
            box = {p.x - hw, p.y - hh, p.x + hw, p.y + hh};
        }
        bool hover = box.Contains(hoverX_, hoverY_);
        if (auto* image = dynamic_cast<engine::Image*>(w)) {
            if (inWorld) {
                Fill(draw, ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), IM_COL32(30, 30, 30, 160));
            }
            float fill = engine::Clamp01(image->fillAmount);
            if (fill > 0 && image->color.a > 0.002f) {
                Fill(draw, ImVec2(box.x0, box.y0), ImVec2(box.x0 + (box.x1 - box.x0) * fill, box.y1),
                     ToImColor(image->color));
            }
        } else if (auto* text = dynamic_cast<engine::Text*>(w)) {
            if (!text->text.empty()) {
                CenteredText(draw, text->text, box, text->fontSize * scale, ToImColor(text->color));
            }
        } else if (auto* button = dynamic_cast<engine::Button*>(w)) {
            bool pressed = pressedButton_ == button;
            engine::Color face = !button->interactable ? engine::Color{0.35f, 0.35f, 0.38f, 0.9f}
                                 : pressed             ? engine::Color{0.85f, 0.55f, 0.1f, 1}
                                 : hover               ? engine::Color{1, 0.72f, 0.2f, 1}
                                                       : engine::Color{0.95f, 0.62f, 0.12f, 1};
            float round = 8 * scale;
            Fill(draw, ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), ToImColor(face), round);
            draw.AddRect(ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), IM_COL32(60, 30, 0, 255), round, 0,
                         2 * scale);
            float size = std::min(28 * scale, (box.y1 - box.y0) * 0.6f);
            CenteredText(draw, button->label, box, size,
                         IM_COL32(255, 255, 255, button->interactable ? 255 : 150));
        } else if (auto* toggle = dynamic_cast<engine::Toggle*>(w)) {
            float side = std::min(box.x1 - box.x0, box.y1 - box.y0);
            ImVec2 a(box.x0, (box.y0 + box.y1 - side) * 0.5f), b(a.x + side, a.y + side);
            Fill(draw, a, b, IM_COL32(240, 240, 240, 255), 4 * scale);
            if (toggle->isOn) {
                float m = side * 0.2f;
                Fill(draw, ImVec2(a.x + m, a.y + m), ImVec2(b.x - m, b.y - m), IM_COL32(40, 170, 60, 255),
                     3 * scale);
            }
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
            Fill(draw, ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), IM_COL32(250, 250, 250, 235),
                 4 * scale);
            draw.AddRect(ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1),
                         focused ? IM_COL32(70, 160, 240, 255) : IM_COL32(120, 120, 120, 255), 4 * scale, 0,
                         2 * scale);
            float size = std::min(24 * scale, (box.y1 - box.y0) * 0.6f);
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

}  // namespace viewer
