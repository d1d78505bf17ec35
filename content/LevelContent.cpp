#include "content/LevelContent.h"

namespace content {

bool PopulateGamePlay(engine::World&, GameManager& gameManager, engine::Joystick&, engine::SceneObject&) {
    // Until the combat content lands: one empty layout, so a level can start and be driven by hand.
    gameManager.Levels.push_back({"Level1", [](engine::SceneObject&) {}});
    return true;
}

}  // namespace content
