#pragma once
// What the pilot measures of one level run: the largest squad, the health lost and left, the
// enemies killed, the boxes gathered and the coins earned. It watches the run's own objects and
// counters, so it sees what a player would see and changes nothing.

#include "engine/Ref.h"

class PlayerHealthNew;

namespace engine {
class World;
}

namespace content {

struct RunFigures {
    int units = 0;          // largest number of squad units beside the leader
    double healthLeft = 0;  // squad health at the end over all the health it had (start plus bonuses), 0..1
    int damageTaken = 0;    // health lost to enemy hits
    int enemiesKilled = 0;
    int boxesCollected = 0;
    int coins = 0;  // coins earned during the run
};

class RunStats {
  public:
    // The run played in `world`.
    explicit RunStats(const engine::World& world) : world_(world) {}
    RunStats(const RunStats&) = delete;
    RunStats& operator=(const RunStats&) = delete;
    ~RunStats();

    // A new run starts: forget the last one.
    void Start();
    // Called once a frame while the run is played, and once more when its result shows.
    void Observe();
    RunFigures Figures() const;

  private:
    const engine::World& world_;
    engine::Ref<PlayerHealthNew> watched_;
    int subscription_ = 0;
    int hits_ = 0;
    int health_ = 0;
    int enemiesAlive_ = 0;
    RunFigures figures_;
    int coinsAtStart_ = 0;
};

}  // namespace content
