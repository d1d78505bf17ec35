#pragma once
// The autoplay pilot: steers the squad through the joystick only, toward the nearest box it can
// gather or the nearest enemy, and presses the buttons a player would: Play in the main menu, Next
// after a win and Retry after a loss. In the chests mode it opens the chest page after a win and
// taps chests until it may go back. It records the result of every level run it sees.

#include <vector>

#include "app/MenuPilot.h"
#include "engine/Ref.h"
#include "engine/World.h"

class GameManager;

namespace app {

enum class PilotMode { Steer, Idle, Chests };

struct LevelResult {
    int level;  // level number shown to the player ("Levels" + 1 at the start of the run)
    bool won;
    double seconds;  // game time of the run
};

class Pilot {
  public:
    Pilot(engine::World& world, PilotMode mode);

    // Called before every World::Step.
    void BeforeFrame();
    // Results finished since the last call.
    std::vector<LevelResult> TakeResults();

  private:
    enum class Press { None, Next, Retry, OpenChests, InChests };

    void StartRunIfNew();
    void Steer();
    void PressPending();
    void Chests();
    void Then(Press press);

    engine::World& world_;
    PilotMode mode_;
    engine::Ref<GameManager> run_;
    int runLevel_ = 0;
    double runStart_ = 0;
    bool reported_ = false;
    Press pending_ = Press::None;
    double pressSince_ = 0;
    double lastTap_ = 0;
    int chestTaps_ = 0;
    std::vector<LevelResult> results_;
    MenuPilot menu_{world_};
};

}  // namespace app
