#pragma once
// A level layout as read from its file: boxes (some holding a soldier, some of those flanking),
// guns, walls and moving blades, in level coordinates with the squad starting at the origin and the course
// running along +z.

#include <optional>
#include <string>
#include <vector>

namespace content {

struct SoldierSpec {
    int health = 100;
    float range = 25;
    float fireRate = 1;
};

// A soldier's box that runs at the squad once the leader comes within `wake` (see Flanker).
struct FlankSpec {
    float wake = 28;
    float speed = 5;
    float run = 20;  // how far it runs before it stands
    int hits = 4;    // enemy hits' worth of health its strike costs
};

struct BoxSpec {
    std::string tag;  // "EnemyBox", "Enemy", "MechineGun" or "LaderPlayer"
    float x = 0, z = 0;
    std::optional<SoldierSpec> soldier;
    std::optional<FlankSpec> flank = {};  // only with a soldier
};

struct GunSpec {
    float x = 0, z = 0;
    float facing = 180;  // yaw in degrees; 180 looks back down the course
    int health = 100;
    float fireRate = 1;
    float range = 25;
};

struct WallSpec {
    float x = 0, z = 0, width = 1, depth = 1;
};

// A blade that slides across the course from `fromX` to `toX` and back, at height z.
struct SweeperSpec {
    float z = 0, fromX = -10, toX = 10;
    float speed = 6;
    float width = 3;  // along x
    int hits = 4;     // enemy hits' worth of health one touch costs
};

struct LevelLayout {
    std::string name;
    std::vector<BoxSpec> boxes;
    std::vector<GunSpec> guns;
    std::vector<WallSpec> walls;
    std::vector<SweeperSpec> sweepers = {};  // optional in the file
};

}  // namespace content
