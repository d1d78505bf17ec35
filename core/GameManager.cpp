/*
 * Starts a level run and counts down to its win. Creation zeroes the counters and publishes this
 * object through the class-wide slot; the first frame then places a layout under it. Boxes and
 * enemies must register after creation, or the zeroing loses them.
 */
#include "core/GameManager.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Analytics.h"
#include "platform/Prefs.h"

engine::SceneObject* GameManager::LevelRoot() {
    GameManager* gm = gamMangrInstance_.get();
    return gm ? &gm->object() : nullptr;
}

void GameManager::OnCreate() {
    collectbuleTils = 0;
    killedEnemys = 0;
    gamMangrInstance_ = this;
    platform::Prefs& prefs = world().services().Get<platform::Prefs>();
    if (!prefs.HasKey("Levels")) {
        prefs.SetInt("Levels", 0);
    }
    platform::Analytics::LogEvent("Playing Level", {{"LevelNo", prefs.GetInt("Levels") + 1}});
}

void GameManager::OnFirstFrame() {
    spawnlevels();
}

void GameManager::spawnlevels() {
    if (Levels.empty()) {
        engine::Log::Error("GameManager has no level layouts: nothing to place");
        return;
    }
    const int count = static_cast<int>(Levels.size());
    // With 5 layouts, a stored 2 picks index 2, while 5 or a negative value goes to the random
    // pick.
    const int stored = world().services().Get<platform::Prefs>().GetInt("Levels");
    // Past the last designed level every load (a retry too) picks a random layout.
    const int index = stored >= 0 && stored < count ? stored : world().random().Range(0, count);
    Playlevel = index;
    world().Instantiate(Levels[static_cast<std::size_t>(index)], {}, engine::Quat::Identity(), &object());
}

void GameManager::Restart() {
    world().LoadScene("GamePlay");
}

bool GameManager::BoxGathered() {
    --collectbuleTils;
    // Only the exact step to 0 wins: a surplus report goes to -1 and returns false.
    return collectbuleTils == 0;
}

bool GameManager::EnemyKilled() {
    --killedEnemys;
    return killedEnemys == 0 && !isLevelfail;
}
