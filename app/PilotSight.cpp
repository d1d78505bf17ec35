#include "app/PilotSight.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "combat/CollectionBoxes.h"
#include "combat/Health.h"
#include "content/Flanker.h"
#include "content/Sweeper.h"
#include "engine/Physics.h"

namespace app {

namespace {

// How far the pilot keeps from a wall's face when it steers round one.
constexpr float kWallMargin = 1.2f;
constexpr float kBehind = 10;
// Within this of a soldier the squad fires at it (a player sees the shots fly).
constexpr float kFireRange = 24;
// The course's half width inside its side walls, less the squad's own.
constexpr float kLane = 13;
// A flanker slower than this on the screen is standing.
constexpr float kStanding = 0.1f;

engine::Vec2 Rotate(engine::Vec2 v, float degrees) {
    const float r = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Whether the segment a→b passes through the rectangle (centre, half size) grown by `grow`.
bool Crosses(engine::Vec2 a, engine::Vec2 b, const Sight::Block& r, float grow) {
    const engine::Vec2 lo = r.at - r.half - engine::Vec2{grow, grow};
    const engine::Vec2 hi = r.at + r.half + engine::Vec2{grow, grow};
    float t0 = 0, t1 = 1;
    const std::array<float, 2> from{a.x, a.y}, d{b.x - a.x, b.y - a.y}, mins{lo.x, lo.y}, maxs{hi.x, hi.y};
    for (int i = 0; i < 2; ++i) {
        if (std::abs(d[i]) < 1e-6f) {
            if (from[i] < mins[i] || from[i] > maxs[i]) {
                return false;
            }
            continue;
        }
        float u = (mins[i] - from[i]) / d[i], v = (maxs[i] - from[i]) / d[i];
        if (u > v) {
            std::swap(u, v);
        }
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
        if (t0 > t1) {
            return false;
        }
    }
    return true;
}

// The point to head for on the way to `goal`: the goal itself when no wall is in the way, else the
// corner of the first wall in the way that makes the shorter path.
engine::Vec2 Waypoint(const Sight& sight, engine::Vec2 goal) {
    const Sight::Block* first = nullptr;
    float nearest = std::numeric_limits<float>::max();
    for (const Sight::Block& wall : sight.walls) {
        if (Crosses(sight.leader, goal, wall, kWallMargin * 0.8f)) {
            float d = (wall.at - sight.leader).Length();
            if (d < nearest) {
                nearest = d;
                first = &wall;
            }
        }
    }
    if (!first) {
        return goal;
    }
    const engine::Vec2 out = first->half + engine::Vec2{kWallMargin, kWallMargin};
    // Pressed closer to the wall than the margin (the squad was pushed there, or misjudged it),
    // every corner would seem to lie through the wall: then only the wall itself counts.
    const engine::Vec2 off = sight.leader - first->at;
    const float edge = kWallMargin * 0.5f;
    const bool pressed = std::abs(off.x) < first->half.x + edge && std::abs(off.y) < first->half.y + edge;
    const float clearance = pressed ? 0.0f : edge;
    // A corner reached in a straight line from which the goal is in sight beats one that only
    // leads along the wall.
    engine::Vec2 best = goal;
    float shortest = std::numeric_limits<float>::max();
    for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-1.0f, 1.0f}) {
            engine::Vec2 corner = first->at + engine::Vec2{sx * out.x, sy * out.y};
            if (Crosses(sight.leader, corner, *first, clearance)) {
                continue;
            }
            float length = (corner - sight.leader).Length() + (goal - corner).Length();
            if (Crosses(corner, goal, *first, kWallMargin * 0.5f)) {
                length += 1000;
            }
            if (length < shortest) {
                shortest = length;
                best = corner;
            }
        }
    }
    return best;
}

// Whether moving along `direction` (a unit vector, or 0 to stand) for the look-ahead keeps the
// leader clear of every blade, as the blades move now.
bool Clear(const Sight& sight, engine::Vec2 direction, float speed, Caution caution) {
    constexpr int kSamples = 8;
    for (const Sight::Block& blade : sight.blades) {
        for (int i = 0; i <= kSamples; ++i) {
            const float t = caution.lookAhead * static_cast<float>(i) / kSamples;
            const engine::Vec2 me = sight.leader + direction * (speed * t);
            const float bx = blade.at.x + blade.velocityX * t;
            if (std::abs(me.x - bx) < blade.half.x + caution.margin &&
                std::abs(me.y - blade.at.y) < blade.half.y + caution.margin) {
                return false;
            }
        }
    }
    return true;
}

// Where to go about the flankers running in, if they matter now: nowhere (stand and let the squad
// shoot) while the nearest is in the squad's range, and straight away from those nearer than the
// caution allows, sliding along a wall in the way.
std::optional<engine::Vec2> Evade(const Sight& sight, Caution caution) {
    float nearest = std::numeric_limits<float>::max();
    engine::Vec2 away{};
    for (const Sight::Mover& f : sight.flankers) {
        const engine::Vec2 off = sight.leader - f.at;
        const float d = off.Length();
        nearest = std::min(nearest, d);
        if (d < caution.keepAway) {
            away = away + Unit(off) * (1.0f / std::max(d, 0.5f));
        }
    }
    if (nearest >= kFireRange) {
        return std::nullopt;
    }
    if (nearest >= caution.keepAway) {
        return engine::Vec2{};
    }
    engine::Vec2 dir = Unit(away);
    if (dir.Length() == 0) {
        dir = {0, -1};
    }
    // Not off the course: where no side wall stands beside it (beyond the course's ends) it backs
    // only along the course.
    if (std::abs(sight.leader.x) > kLane && sight.leader.x * dir.x > 0) {
        dir = Unit({0, dir.y > 0 ? 1.0f : -1.0f});
    }
    for (const Sight::Block& wall : sight.walls) {
        if (Crosses(sight.leader, sight.leader + dir * 2.5f, wall, 0.6f)) {
            // Along the wall's long side; back down the course when the flanker comes square on.
            const bool alongZ = wall.half.y > wall.half.x;
            engine::Vec2 slide = alongZ ? engine::Vec2{0, dir.y} : engine::Vec2{dir.x, 0};
            if (slide.Length() < 0.3f) {
                slide = alongZ ? engine::Vec2{0, -1} : engine::Vec2{away.x >= 0 ? 1.0f : -1.0f, 0};
            }
            dir = Unit(slide);
        }
    }
    return dir;
}

}  // namespace

engine::Vec2 Flat(engine::Vec3 v) {
    return {v.x, v.z};
}

engine::Vec2 Unit(engine::Vec2 v) {
    float l = v.Length();
    return l > 1e-4f ? v * (1.0f / l) : engine::Vec2{};
}

Sight Look(const engine::World& world, engine::Vec2 leader, std::optional<float> range) {
    Sight sight;
    sight.leader = leader;
    auto seen = [&](engine::Vec2 p) {
        return !range || (p.y < leader.y + *range && p.y > leader.y - kBehind);
    };
    for (CollectionBoxes* box : world.FindObjectsOfType<CollectionBoxes>()) {
        engine::Vec2 p = Flat(box->transform().position());
        if (!box->isAttached && seen(p)) {
            sight.boxes.push_back(p);
        }
    }
    for (Health* enemy : world.FindObjectsOfType<Health>()) {
        engine::Vec2 p = Flat(enemy->transform().position());
        if (!enemy->isEnemyDie && seen(p)) {
            sight.enemies.push_back(p);
        }
    }
    for (Sweeper* blade : world.FindObjectsOfType<Sweeper>()) {
        engine::Vec2 p = Flat(blade->transform().position());
        if (seen(p)) {
            sight.blades.push_back({p, {blade->halfWidth, blade->halfDepth}, blade->Velocity()});
        }
    }
    for (Flanker* flanker : world.FindObjectsOfType<Flanker>()) {
        engine::Vec2 p = Flat(flanker->transform().position());
        if (flanker->Velocity().Length() > kStanding && seen(p)) {
            sight.flankers.push_back({p, flanker->Velocity()});
        }
    }
    // Walls are the level's plain solids: seen whole, as a player sees a wall that runs on.
    for (engine::BoxCollider* hull : world.FindObjectsOfType<engine::BoxCollider>()) {
        if (hull->object().name().rfind("Wall", 0) == 0) {
            sight.walls.push_back({Flat(hull->transform().position()), {hull->size.x / 2, hull->size.z / 2}});
        }
    }
    return sight;
}

std::optional<engine::Vec2> PlanSteer(const Sight& sight, float speed, Caution caution) {
    if (std::optional<engine::Vec2> evade = Evade(sight, caution)) {
        for (float turn : {0.0f, 30.0f, -30.0f, 60.0f, -60.0f}) {
            engine::Vec2 d = Rotate(*evade, turn);
            if (Clear(sight, d, speed, caution)) {
                return d;
            }
        }
    }
    float best = std::numeric_limits<float>::max();
    std::optional<engine::Vec2> goal;
    auto consider = [&](engine::Vec2 p) {
        float d = (p - sight.leader).Length();
        if (d < best) {
            best = d;
            goal = p;
        }
    };
    for (engine::Vec2 p : sight.boxes) {
        consider(p);
    }
    // Enemies matter once no box is left to gather: they then decide the level.
    if (!goal) {
        for (engine::Vec2 p : sight.enemies) {
            consider(p);
        }
    }
    if (!goal) {
        return std::nullopt;
    }
    const engine::Vec2 want = Unit(Waypoint(sight, *goal) - sight.leader);
    // The way it wants first, then turns of growing size, then standing, then backing off.
    for (float turn : {0.0f, 25.0f, -25.0f, 50.0f, -50.0f, 80.0f, -80.0f}) {
        engine::Vec2 d = Rotate(want, turn);
        if (Clear(sight, d, speed, caution)) {
            return d;
        }
    }
    if (Clear(sight, {}, speed, caution)) {
        return engine::Vec2{};
    }
    for (float turn : {180.0f, 130.0f, -130.0f}) {
        engine::Vec2 d = Rotate(want, turn);
        if (Clear(sight, d, speed, caution)) {
            return d;
        }
    }
    return want;
}

}  // namespace app
