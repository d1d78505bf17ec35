#pragma once
// Steps a world frame by frame until a condition holds, while other threads (the HTTP client's, a
// local server's) do their part. The bound is real time, and only a test that fails reaches it: a
// sanitizer build on a loaded machine may take seconds over a chain of a few requests.

#include <chrono>
#include <functional>
#include <thread>

#include "engine/World.h"

namespace testutil {

inline bool StepUntil(engine::World& world, float dt, std::chrono::microseconds pause,
                      const std::function<bool()>& done, double seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        world.Step(dt);
        std::this_thread::sleep_for(pause);
    }
    return true;
}

}  // namespace testutil
