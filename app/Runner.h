#pragma once
// Runs the game's frames: headless for a number of frames or seconds, or with the pilot for a
// number of levels.

#include "app/Options.h"
#include "app/Session.h"

namespace app {

// Frame length of a headless run: one physics step per frame.
constexpr float kHeadlessFrame = 0.02f;

int RunGame(const Options& options, Session& session);

}  // namespace app
