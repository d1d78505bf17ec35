#include "app/viewer/AdOverlay.h"

namespace viewer {

// No ads client in this build yet: nothing shows, nothing is taken.
bool AdOverlay::PointerDown(float, float, int, int) {
    return false;
}

void AdOverlay::Draw(ImDrawList&, int, int) {}

}  // namespace viewer
