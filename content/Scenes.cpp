#include "content/Scenes.h"

#include "content/GamePlayScene.h"

namespace content {

void RegisterScenes(engine::World& world) {
    world.RegisterScene({"GamePlay", kGamePlayIndex, BuildGamePlay});
}

}  // namespace content
