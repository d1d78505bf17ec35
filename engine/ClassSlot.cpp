#include "engine/ClassSlot.h"

#include <vector>

namespace engine {
namespace {

// Built on first use: slots register during static initialisation, in any order of files.
std::vector<std::function<void()>>& Resets() {
    static std::vector<std::function<void()>> resets;
    return resets;
}

}  // namespace

void detail::RegisterClassSlot(std::function<void()> reset) {
    Resets().push_back(std::move(reset));
}

void ResetClassSlots() {
    for (const auto& reset : Resets()) {
        reset();
    }
}

}  // namespace engine
