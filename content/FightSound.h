#pragma once
// Level content: the sounds of a fight that no shot plays by itself. It watches the run as the
// player sees it (the squad's health, each enemy's health, the boxes gathered, the squad's size,
// the laser gunners' fire) and plays a hit, an enemy hit, a kill, a pickup, the squad's growth and
// the laser's beam through the fight's voices.

#include <map>

#include "engine/Ref.h"
#include "engine/SceneObject.h"

class Health;

class FightSound : public engine::Component {
  public:
    void OnFrame() override;

  private:
    struct Seen {
        engine::Ref<Health> enemy;
        int health = 0;
        bool dead = false;
    };
    int squadHealth_ = -1;
    int gathered_ = 0;
    int units_ = 0;
    std::map<const Health*, Seen> enemies_;
    std::map<const void*, float> laserTimers_;
};
