#include "engine/Time.h"

namespace engine {

int FixedStepper::StepsFor(float scaledDelta, float step) {
    if (step <= 0 || scaledDelta <= 0) {
        return 0;
    }
    accumulated_ += scaledDelta;
    // A tiny tolerance so that 0.02 + 0.02 + ... in float still makes whole steps.
    const double tolerance = 1e-6;
    int steps = static_cast<int>((accumulated_ + tolerance) / step);
    if (steps > kMaxStepsPerFrame) {
        steps = kMaxStepsPerFrame;
        accumulated_ = 0;
        return steps;
    }
    accumulated_ -= steps * static_cast<double>(step);
    if (accumulated_ < 0) {
        accumulated_ = 0;
    }
    return steps;
}

}  // namespace engine
