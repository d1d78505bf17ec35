#pragma once
// The hand and eye of the human-like pilot: it steers as the built-in pilot decides, but from what
// it saw one reaction time ago (drawn per decision around 250 ms), with distances misjudged a
// little, a steering error of up to 20 degrees, and now and then a pause in which its thumb stays
// where it was. Every draw comes from the run's seed, so a seed repeats its run.

#include <cstdint>
#include <optional>

#include "app/PilotSight.h"
#include "engine/Random.h"

namespace app {

class HumanHand {
  public:
    explicit HumanHand(std::uint32_t seed);

    // The world direction to hold the stick in this frame (0 to hold it at rest); nullopt until its
    // first reaction. `now` is game time.
    std::optional<engine::Vec2> Input(const engine::World& world, engine::Vec2 leader, float speed,
                                      double now);

  private:
    double Normal(double mean, double sigma);
    Sight Glance(const engine::World& world, engine::Vec2 leader);

    engine::Random random_;
    double nextDecision_ = -1;
    std::optional<Sight> seen_;
    std::optional<engine::Vec2> holding_;
};

}  // namespace app
