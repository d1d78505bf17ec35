#pragma once
// Where a widget is drawn: its screen rectangle moved, turned and scaled by its object's transform
// and those of its parents, as a 2D affine map in window pixels. A position is in layout pixels of
// a 720-pixel-high screen, y up, so offsets keep their place on the screen at any resolution; each
// object turns and scales about the centre of its own rectangle (the screen's centre when it has
// none), so a pulsing card scales its icons with it.

#include "engine/Math.h"

namespace engine {
class Widget;
}

namespace viewer {

// p' = [a b; c d] p + (tx, ty), window pixels, y down.
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    engine::Vec2 Apply(engine::Vec2 p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }
    Affine2 operator*(const Affine2& o) const {
        return {a * o.a + b * o.c, a * o.b + b * o.d,        c * o.a + d * o.c,
                c * o.b + d * o.d, a * o.tx + b * o.ty + tx, c * o.tx + d * o.ty + ty};
    }
    float Determinant() const { return a * d - b * c; }
    // Length a unit of the map's y axis comes out as (what a text's size scales with).
    float ScaleY() const;
    bool AxisAligned() const;
};

// Window pixels per layout pixel.
float LayoutScale(int height);

// Where a widget's rectangle lies in window pixels before its transforms (see engine::LayoutAnchor),
// and the window pixels per layout pixel its texts and strokes are drawn with.
struct Placement {
    float x0, y0, x1, y1;
    float scale;
};
Placement Place(const engine::Widget& widget, int width, int height);

// The map from a widget's rectangle (window pixels) to where it is drawn.
Affine2 WidgetToScreen(const engine::Widget& widget, int width, int height);

// The four corners of `rect` (window pixels: x0, y0, x1, y1) through `m`: top-left, top-right,
// bottom-right, bottom-left.
struct Quad {
    engine::Vec2 p[4];
    float MinX() const;
    float MaxX() const;
    float MinY() const;
    float MaxY() const;
};
Quad MapBox(const Affine2& m, float x0, float y0, float x1, float y1);

}  // namespace viewer
