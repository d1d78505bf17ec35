#pragma once
// What a pilot sees of a level at one moment, on the ground plane (x across the course, y along
// it), and the one way both the built-in pilot and the human-like pilot decide where to go from
// it: to the nearest free box, else the nearest enemy, round the walls in the way, never into
// a blade's path, and away from a flanker that runs in until the squad has shot it down.

#include <optional>
#include <vector>

#include "engine/Math.h"
#include "engine/World.h"

namespace app {

struct Sight {
    struct Block {  // a wall or a blade: centre and half size
        engine::Vec2 at, half;
        float velocityX = 0;  // blades only
    };
    struct Mover {  // a flanker on its way: where it is and how it moves on the screen
        engine::Vec2 at, velocity;
    };
    engine::Vec2 leader;
    std::vector<engine::Vec2> boxes;    // boxes free to gather
    std::vector<engine::Vec2> enemies;  // live enemies
    std::vector<Block> walls;
    std::vector<Block> blades;
    std::vector<Mover> flankers;  // flankers seen moving
};

// A point of the world on the ground plane.
engine::Vec2 Flat(engine::Vec3 v);
// `v` scaled to length 1, or 0 for a vector too short to have a direction.
engine::Vec2 Unit(engine::Vec2 v);

// The level as drawn now, seen from `leader`. With `range` set, only what lies within that many
// units ahead of the leader (and a little behind) is seen, as on the screen.
Sight Look(const engine::World& world, engine::Vec2 leader, std::optional<float> range = std::nullopt);

// How much room a pilot leaves a blade: the gap kept to its edge, and how far ahead in time it
// checks the way; and how near it lets a flanker come before it backs away (while one comes within
// the squad's range it stands and lets the squad shoot). The built-in pilot is careful; a person
// cuts it finer.
struct Caution {
    float margin = 1.0f;
    float lookAhead = 1.4f;
    float keepAway = 9.0f;
};

// The direction to steer in (length 1, or 0 to wait), on the ground plane; nullopt when nothing is
// left to go for. `speed` is how fast the squad moves at full deflection.
std::optional<engine::Vec2> PlanSteer(const Sight& sight, float speed, Caution caution = {});

}  // namespace app
