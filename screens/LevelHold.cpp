#include "screens/LevelHold.h"

#include "core/GameManager.h"
#include "engine/World.h"

void LevelHold::OnEnable() {
    engine::SceneObject* root = GameManager::LevelRoot();
    if (!root || held_) {
        return;
    }
    world().Hold(*root);
    held_ = root;
}

void LevelHold::OnDisable() {
    // The root may be gone already when the scene unloads under an open page.
    if (engine::SceneObject* root = held_.get()) {
        world().Release(*root);
    }
    held_.Reset();
}
