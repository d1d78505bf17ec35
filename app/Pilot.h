#pragma once
// The autoplay pilot: steers the squad through the joystick only, toward the nearest box it can
// gather or the nearest enemy, and presses the buttons a player would: Play in the main menu, Next
// after a win and Retry after a loss. In the chests mode it opens the chest page after a win and
// taps chests until it may go back. In the noboxes mode it fights without ever gathering a box: it
// goes for the enemies, stops within their range and keeps clear of boxes. It records the result
// of every level run it sees. In the human mode it steers as a person would (see HumanHand).

#include <cstdint>
#include <optional>
#include <vector>

#include "app/MenuPilot.h"
#include "app/PilotHuman.h"
#include "content/RunStats.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/World.h"

class GameManager;

namespace app {

enum class PilotMode { Steer, Idle, Chests, NoBoxes, Human };

struct LevelResult {
    int level;  // level number shown to the player ("Levels" + 1 at the start of the run)
    bool won;
    double seconds;  // game time of the run
    content::RunFigures figures;
};

class Pilot {
  public:
    // `seed` is the run's seed: the human mode draws its errors from it.
    Pilot(engine::World& world, PilotMode mode, std::uint32_t seed = 1);

    // Called before every World::Step.
    void BeforeFrame();
    // Results finished since the last call.
    std::vector<LevelResult> TakeResults();

  private:
    enum class Press { None, Next, Retry, OpenChests, InChests };

    void StartRunIfNew();
    void Steer();
    // The joystick input of the noboxes mode; nullopt when there is nothing left to fight.
    std::optional<engine::Vec2> FightWithoutBoxes(engine::SceneObject& leader);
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
    content::RunStats stats_;
    int passSide_ = 0;  // noboxes mode: the side it passes boxes ahead on, while it does
    MenuPilot menu_{world_};
    HumanHand hand_;
};

}  // namespace app
