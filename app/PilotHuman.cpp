#include "app/PilotHuman.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

constexpr double kReactionMean = 0.25, kReactionSigma = 0.06;
constexpr double kReactionMin = 0.1, kReactionMax = 0.5;
constexpr float kSteerError = 20;  // degrees either way
constexpr float kPauseChance = 0.03f;
constexpr float kPauseMin = 0.4f, kPauseMax = 1.2f;
// How far off a distance is judged: one standard deviation, as a share of the distance, and as
// much again of a moving blade's speed (a speed is a distance over time).
constexpr double kDistanceError = 0.08;
constexpr double kSpeedError = 0.2;
// A person gives a blade less room than the built-in pilot and looks less far ahead, and lets a
// flanker come nearer before backing off.
constexpr Caution kCaution{0.4f, 0.8f, 6.0f};
// How far down the course the camera shows.
constexpr float kSightRange = 60;
// The seed of the pilot's draws is kept apart from the world's, so watching does not change the level.
constexpr std::uint32_t kSeedSalt = 0x9e3779b9u;

engine::Vec2 Rotate(engine::Vec2 v, float degrees) {
    const float r = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

}  // namespace

HumanHand::HumanHand(std::uint32_t seed) : random_(seed ^ kSeedSalt) {}

double HumanHand::Normal(double mean, double sigma) {
    // Box-Muller on the seeded uniform source: the same on every standard library.
    const double u = std::max(1e-9, static_cast<double>(random_.Value()));
    const double v = random_.Value();
    return mean + sigma * std::sqrt(-2 * std::log(u)) * std::cos(2 * 3.14159265358979 * v);
}

Sight HumanHand::Glance(const engine::World& world, engine::Vec2 leader) {
    Sight sight = Look(world, leader, kSightRange);
    // Nothing on the screen, but the counters say the level is not done: a player looks for the
    // rest down the course, or behind when the squad has run past it.
    if (sight.boxes.empty() && sight.enemies.empty()) {
        sight = Look(world, leader);
    }
    auto misjudge = [&](engine::Vec2& p) {
        const auto k = static_cast<float>(std::clamp(Normal(1, kDistanceError), 0.75, 1.25));
        p = leader + (p - leader) * k;
    };
    for (engine::Vec2& p : sight.boxes) {
        misjudge(p);
    }
    for (engine::Vec2& p : sight.enemies) {
        misjudge(p);
    }
    for (Sight::Mover& f : sight.flankers) {
        misjudge(f.at);
    }
    for (Sight::Block& b : sight.blades) {
        misjudge(b.at);
        b.velocityX *= static_cast<float>(std::clamp(Normal(1, kSpeedError), 0.5, 1.5));
    }
    return sight;
}

std::optional<engine::Vec2> HumanHand::Input(const engine::World& world, engine::Vec2 leader, float speed,
                                             double now) {
    if (now < nextDecision_) {
        return holding_;
    }
    if (seen_) {
        holding_ = PlanSteer(*seen_, speed, kCaution).value_or(engine::Vec2{});
        if (holding_ && holding_->Length() > 0) {
            holding_ = Rotate(*holding_, random_.Range(-kSteerError, kSteerError));
        }
    }
    double wait = std::clamp(Normal(kReactionMean, kReactionSigma), kReactionMin, kReactionMax);
    if (random_.Value() < kPauseChance) {
        // The mind is elsewhere: the thumb stays as it was, and what is seen next is seen afterwards.
        seen_.reset();
        nextDecision_ = now + random_.Range(kPauseMin, kPauseMax);
        return holding_;
    }
    seen_ = Glance(world, leader);
    nextDecision_ = now + wait;
    return holding_;
}

}  // namespace app
