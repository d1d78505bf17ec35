#pragma once
// The game clock of one world: scaled and unscaled frame time, the fixed physics step and the time scale.

#include <cstdint>

namespace engine {

struct Time {
    // Scaled frame time; inside a physics step, the step length.
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    // Scaled time since the world started; stops while timeScale is 0.
    double time = 0;
    double unscaledTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    std::int64_t frameCount = 0;
    std::int64_t physicsStepCount = 0;
    bool inPhysicsStep = false;
};

// Turns scaled frame times into a number of fixed physics steps, carrying the remainder.
class FixedStepper {
  public:
    // Frames longer than this many steps drop the excess, so one stall cannot snowball.
    static constexpr int kMaxStepsPerFrame = 10;

    int StepsFor(float scaledDelta, float step);
    double accumulated() const { return accumulated_; }
    void Reset() { accumulated_ = 0; }
    void Set(double accumulated) { accumulated_ = accumulated; }

  private:
    double accumulated_ = 0;
};

}  // namespace engine
