// The noboxes mode of the pilot: a player who fights with the leader alone and never lets a box
// come near enough to be pulled in or touched.

#include <cmath>
#include <limits>

#include "app/Pilot.h"
#include "combat/CollectionBoxes.h"
#include "combat/EnemyShooter.h"
#include "combat/Health.h"

namespace app {

namespace {

// A free box comes to the leader from 5 units; this keeps a margin over that and over a box's size.
constexpr float kBoxClearance = 8;
// How far inside an enemy's range the pilot stops: far enough in that a step back keeps it in range.
constexpr float kRangeMargin = 3;

engine::Vec2 Flat(engine::Vec3 v) {
    return {v.x, v.z};
}

engine::Vec2 Normalised(engine::Vec2 v) {
    float length = v.Length();
    return length > 1e-4f ? v * (1.0f / length) : engine::Vec2{};
}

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
        want = Normalised(Flat(target->transform().position() - from));
    }
    // Keep clear of every box, whether its soldier still lives or not: one that is touched once
    // free is gathered, and some are pulled in even while held.
    engine::Vec2 away{};
    for (CollectionBoxes* box : world_.FindObjectsOfType<CollectionBoxes>()) {
        engine::Vec2 off = Flat(from - box->transform().position());
        float d = off.Length();
        if (box->isAttached || d >= kBoxClearance) {
            continue;
        }
        engine::Vec2 out = Normalised(off);
        float push = 2 * (kBoxClearance - d) / kBoxClearance;
        away = away + out * push;
        // A box straight ahead would stop the squad dead: step sideways, to the side of the course
        // line the box is not on, which stays the same side while the squad passes it.
        float ahead = out.x * want.x + out.y * want.y;
        if (ahead < -0.5f) {
            engine::Vec2 side{-want.y, want.x};
            if (side.x * off.x + side.y * off.y < 0) {
                side = side * -1.0f;
            }
            away = away + side * push;
        }
    }
    engine::Vec2 steer = want + away;
    if (steer.Length() < 1e-3f) {
        return engine::Vec2{};
    }
    engine::Vec3 local = leader.transform().InverseTransformDirection({steer.x, 0, steer.y});
    return Normalised({local.x, local.z});
}

}  // namespace app
