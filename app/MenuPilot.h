#pragma once
// The pilot's pass through the main menu, as a new player makes it: it waits (bounded) for the
// sign-in, types a free name into the name dialog, closes the referral and earn-sats panels, and
// then lets the pilot press Play. Offline (no controller, or a failed sign-in) it goes straight on.

#include <chrono>
#include <string>

#include "engine/World.h"

namespace app {

class MenuPilot {
  public:
    explicit MenuPilot(engine::World& world) : world_(world) {}
    // Called before each frame in the main menu; true once Play may be pressed.
    bool BeforeFrame();

  private:
    enum class Step { Start, SignIn, Profile, Name, Panels, Done };
    using Clock = std::chrono::steady_clock;

    void Enter(Step step);
    bool Waited(std::chrono::seconds limit) const { return Clock::now() - since_ > limit; }
    void TypeName();

    engine::World& world_;
    Step step_ = Step::Start;
    Clock::time_point since_;
    int nameTries_ = 0;
    std::string lastNotice_;
};

}  // namespace app
