#pragma once
// Pointer and touch input of a world, written by the viewer (or the pilot and tests) before a frame
// and read by components during it. Positions are in screen pixels, origin bottom-left.

#include <vector>

#include "engine/Math.h"

namespace engine {

struct Touch {
    int fingerId = 0;
    Vec2 position{};
    Vec2 deltaPosition{};
    bool moved = false;
};

struct Input {
    Vec2 mousePosition{};
    bool mouseHeld = false;
    bool mouseDownThisFrame = false;
    bool mouseUpThisFrame = false;
    std::vector<Touch> touches;

    // Primary button: went down / is held / went up in this frame.
    bool GetMouseButtonDown() const { return mouseDownThisFrame; }
    bool GetMouseButton() const { return mouseHeld; }
    bool GetMouseButtonUp() const { return mouseUpThisFrame; }
    int touchCount() const { return static_cast<int>(touches.size()); }

    // Called by whoever feeds input once a frame has consumed it.
    void EndFrame() {
        mouseDownThisFrame = false;
        mouseUpThisFrame = false;
        for (Touch& t : touches) {
            t.deltaPosition = {};
            t.moved = false;
        }
    }
};

}  // namespace engine
