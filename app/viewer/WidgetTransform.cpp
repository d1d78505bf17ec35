#include "app/viewer/WidgetTransform.h"

#include <algorithm>
#include <cmath>

#include "engine/SceneObject.h"
#include "engine/Widgets.h"

namespace viewer {
namespace {

constexpr float kLayoutHeight = 720;

constexpr float kLayoutWidth = 1280;

// The centre of the object's first widget with a screen rectangle, else the screen's.
engine::Vec2 Pivot(const engine::SceneObject& object, int width, int height) {
    for (const engine::Widget* w : object.GetComponents<engine::Widget>()) {
        if (w->rect.width > 0 && w->rect.height > 0) {
            const Placement p = Place(*w, width, height);
            return {(p.x0 + p.x1) * 0.5f, (p.y0 + p.y1) * 0.5f};
        }
    }
    return {static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f};
}

const engine::LayoutAnchor* AnchorOf(const engine::SceneObject& object) {
    for (const engine::SceneObject* o = &object; o; o = o->parent()) {
        if (const auto* a = o->GetComponent<engine::LayoutAnchor>()) {
            return a;
        }
    }
    return nullptr;
}

// The object's own move, turn and scale about its pivot.
Affine2 Local(const engine::SceneObject& object, int width, int height) {
    const engine::Transform& t = object.transform();
    const engine::Vec3 p = t.localPosition();
    const engine::Vec3 s = t.localScale();
    const engine::Quat q = t.localRotation();
    if (p.x == 0 && p.y == 0 && s.x == 1 && s.y == 1 && q.z == 0) {
        return {};
    }
    // The turn about the screen's axis, counter-clockwise as seen; y down flips its sense.
    const engine::Vec3 right = q * engine::Vec3::Right();
    const float angle = std::atan2(right.y, right.x);
    const float cs = std::cos(angle), sn = std::sin(angle);
    const float u = LayoutScale(height);
    const engine::Vec2 pivot = Pivot(object, width, height);
    // T(pivot + offset) * R * S * T(-pivot)
    Affine2 rs{cs * s.x, sn * s.y, -sn * s.x, cs * s.y, 0, 0};
    engine::Vec2 moved = rs.Apply({-pivot.x, -pivot.y});
    rs.tx = moved.x + pivot.x + p.x * u;
    rs.ty = moved.y + pivot.y - p.y * u;
    return rs;
}

}  // namespace

float Affine2::ScaleY() const {
    return std::sqrt(b * b + d * d);
}

bool Affine2::AxisAligned() const {
    return std::fabs(b) < 1e-5f && std::fabs(c) < 1e-5f;
}

float LayoutScale(int height) {
    return static_cast<float>(height) / kLayoutHeight;
}

Placement Place(const engine::Widget& widget, int width, int height) {
    const engine::UiRect& r = widget.rect;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const engine::LayoutAnchor* anchor = AnchorOf(widget.object());
    // A rectangle of the whole screen (a page's backdrop, a dialog's cover) is the whole window at
    // any shape: in the group's design it would leave the window's edges bare and open to presses.
    const bool whole = r.x <= 0 && r.y <= 0 && r.x + r.width >= 1 && r.y + r.height >= 1;
    if (!anchor || whole) {
        return {r.x * w, r.y * h, (r.x + r.width) * w, (r.y + r.height) * h, LayoutScale(height)};
    }
    const float s = std::min(w / kLayoutWidth, h / kLayoutHeight);
    // The anchor point of the design, moved to the anchor point of the window.
    auto x = [&](float share) { return anchor->x * w + (share - anchor->x) * kLayoutWidth * s; };
    auto y = [&](float share) { return anchor->y * h + (share - anchor->y) * kLayoutHeight * s; };
    return {x(r.x), y(r.y), x(r.x + r.width), y(r.y + r.height), s};
}

Affine2 WidgetToScreen(const engine::Widget& widget, int width, int height) {
    Affine2 m;
    for (const engine::SceneObject* o = &widget.object(); o; o = o->parent()) {
        m = Local(*o, width, height) * m;
    }
    return m;
}

Quad MapBox(const Affine2& m, float x0, float y0, float x1, float y1) {
    return {{m.Apply({x0, y0}), m.Apply({x1, y0}), m.Apply({x1, y1}), m.Apply({x0, y1})}};
}

float Quad::MinX() const {
    return std::min({p[0].x, p[1].x, p[2].x, p[3].x});
}
float Quad::MaxX() const {
    return std::max({p[0].x, p[1].x, p[2].x, p[3].x});
}
float Quad::MinY() const {
    return std::min({p[0].y, p[1].y, p[2].y, p[3].y});
}
float Quad::MaxY() const {
    return std::max({p[0].y, p[1].y, p[2].y, p[3].y});
}

}  // namespace viewer
