#pragma once
// The sandbox ad as the player sees it: a full-screen placeholder with a countdown and a close
// button, drawn while the run's ad client (nullptr: none) shows an ad. A press on the close button closes the
// ad; a press anywhere else on it is a tap on the ad.

struct ImDrawList;

namespace platform::ads {
class AdClient;
}

namespace viewer {

class AdOverlay {
  public:
    // Window pixels, origin top-left. Returns true when an ad shows (it takes every press).
    static bool PointerDown(platform::ads::AdClient* ads, float x, float y, int width, int height);
    static void Draw(const platform::ads::AdClient* ads, ImDrawList& draw, int width, int height);
    // In an interactive window the player closes a finished ad; elsewhere it closes itself.
    static void LeaveClosingToPlayer(platform::ads::AdClient* ads, bool player);
    // Where the close button is drawn, in window pixels.
    struct Rect {
        float x0, y0, x1, y1;
    };
    static Rect CloseButton(int width, int height);
};

}  // namespace viewer
