/*
 * Registers three scenes with the world, each as a name, a build index and the function that
 * builds it.
 */
#include "content/Scenes.h"

#include "content/GamePlayScene.h"
#include "content/MenuScenes.h"

namespace content {

void RegisterScenes(engine::World& world) {
    world.RegisterScene({"Start", kStartIndex, BuildStart});
    world.RegisterScene({"MainMenu", kMainMenuIndex, BuildMainMenu});
    world.RegisterScene({"GamePlay", kGamePlayIndex, BuildGamePlay});
}

}  // namespace content
