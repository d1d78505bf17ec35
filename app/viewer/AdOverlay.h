#pragma once
// The sandbox ad as the player sees it: a full-screen placeholder with a countdown and a close
// button, drawn while an ad is showing.

struct ImDrawList;

namespace viewer {

class AdOverlay {
  public:
    // Window pixels, origin top-left. Returns true when the overlay takes the press.
    static bool PointerDown(float x, float y, int width, int height);
    static void Draw(ImDrawList& draw, int width, int height);
};

}  // namespace viewer
