#pragma once
// Runs a world's frames in the desktop window.

#include <functional>

#include "app/Options.h"
#include "engine/World.h"

namespace app {

// Frames with the real clock until the window closes (or --frames / --seconds of game time run out, or
// `beforeFrame`, called before each step, returns false). With --screenshot FILE: N frames (--frames,
// default 1) of 1/60 s, then the last one is written to FILE as PNG; with fixedStep, frames of 1/60 s
// as fast as they draw. Returns the process exit code.
int RunInWindow(const Options& options, engine::World& world, const std::function<bool()>& beforeFrame);

}  // namespace app
