#pragma once
// The owner of a level run: makes sure "Levels" exists, reports the level start, places the
// level's layout, and holds the counters through which combat reports progress. Its object is the
// level's root: the layout, the squad and the shots in flight live under it, so a page that covers
// the level holds that one subtree (engine::World::Hold).

#include <vector>

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/World.h"

class GameManager : public engine::Component {
  public:
    static inline engine::Ref<GameManager> gamMangrInstance_;
    PEBBLE_CLASS_SLOT(gamMangrInstance_);

    // The level layouts, in level order.
    std::vector<engine::Template> Levels;
    int Playlevel = 0;
    int collectbuleTils = 0;
    int killedEnemys = 0;
    bool isLevelfail = false;
    bool changeCamera = false;
    int camint = 0;

    // The running level's root, or null when no level runs (objects then go to the scene's root).
    static engine::SceneObject* LevelRoot();

    void OnCreate() override;
    void OnFirstFrame() override;

    void spawnlevels();
    void Restart();

    // Reports from combat.
    void BoxRegistered() { ++collectbuleTils; }
    void EnemyRegistered() { ++killedEnemys; }
    // A box was gathered; returns true when it was the last one (the win by collection).
    bool BoxGathered();
    // An enemy died; returns true when it was the last one and the squad lives (the win by kills).
    bool EnemyKilled();
};
