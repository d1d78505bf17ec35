// The noboxes mode of the pilot: a player who fights with the leader alone and never lets a box
// come near enough to be pulled in or touched.

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/Pilot.h"
#include "app/PilotSight.h"
#include "combat/CollectionBoxes.h"
#include "combat/EnemyShooter.h"
#include "combat/Health.h"

namespace app {

namespace {

// A free box comes to the leader from 5 units; this keeps a margin over that and over a box's size.
constexpr float kBoxClearance = 8;
// How far inside an enemy's range the pilot stops: far enough in that a step back keeps it in range.
constexpr float kRangeMargin = 3;
// Closer to a side wall than this, a sidestep turns toward the middle of the course.
constexpr float kWallSideStep = 11;

}  // namespace

std::optional<engine::Vec2> Pilot::FightWithoutBoxes(engine::SceneObject& leader) {
    const engine::Vec3 from = leader.transform().position();
    Health* target = nullptr;
    float best = std::numeric_limits<float>::max();
    for (Health* enemy : world_.FindObjectsOfType<Health>()) {
        float d = engine::Distance(from, enemy->transform().position());
        if (!enemy->isEnemyDie && d < best) {
            best = d;
            target = enemy;
        }
    }
    if (!target) {
        return std::nullopt;
    }
    auto* shooter = target->GetComponent<EnemyShooter>();
    const float range = shooter ? shooter->shootRange : 25;
    engine::Vec2 want{};
    if (best > range - kRangeMargin) {
        want = Unit(Flat(target->transform().position() - from));
    }
    // Keep clear of every box, whether its soldier still lives or not: one that is touched once
    // free is gathered, and some are pulled in even while held.
    engine::Vec2 away{};
    const engine::Vec2 across{-want.y, want.x};
    float blocked = 0, leaning = 0;
    for (CollectionBoxes* box : world_.FindObjectsOfType<CollectionBoxes>()) {
        engine::Vec2 off = Flat(from - box->transform().position());
        float d = off.Length();
        if (box->isAttached || d >= kBoxClearance) {
            continue;
        }
        engine::Vec2 out = Unit(off);
        float push = 2 * (kBoxClearance - d) / kBoxClearance;
        away = away + out * push;
        if (out.x * want.x + out.y * want.y < -0.5f) {
            blocked = std::max(blocked, push);
            leaning += across.x * off.x + across.y * off.y;
        }
    }
    // Boxes straight ahead would stop the squad dead: it steps sideways past them all on one side,
    // the side most of them leave open, and keeps to it until the way is clear (boxes on both
    // sides would otherwise cancel their pushes out).
    if (blocked == 0) {
        passSide_ = 0;
    } else {
        if (passSide_ == 0) {
            passSide_ = leaning != 0 ? (leaning > 0 ? 1 : -1) : (across.x * from.x > 0 ? -1 : 1);
        }
        // Never into the side wall: turn back toward the middle of the course.
        if (std::abs(from.x) > kWallSideStep && across.x * static_cast<float>(passSide_) * from.x > 0) {
            passSide_ = -passSide_;
        }
        away = away + across * (static_cast<float>(passSide_) * (blocked + 1));
    }
    engine::Vec2 steer = want + away;
    if (steer.Length() < 1e-3f) {
        return engine::Vec2{};
    }
    engine::Vec3 local = leader.transform().InverseTransformDirection({steer.x, 0, steer.y});
    return Unit({local.x, local.z});
}

}  // namespace app
