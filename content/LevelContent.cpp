/*
 * Turns the layout files into level templates and sets up the leader and the camera follower
 * around them. The layouts are loaded before anything is created, so a refusal returns with the
 * world untouched.
 */
#include "content/LevelContent.h"

#include "combat/Camer_Follow.h"
#include "content/AssetsDir.h"
#include "content/LevelLoader.h"
#include "content/TemplatesLevel.h"
#include "content/TemplatesSquad.h"
#include "engine/Log.h"

namespace content {

bool PopulateGamePlay(engine::World& world, GameManager& gameManager, engine::Joystick& joystick,
                      engine::SceneObject& camera) {
    LayoutSet set = LoadLayoutDir(AssetsDir() / "levels");
    if (set.layouts.empty()) {
        engine::Log::Error(set.error);
        return false;
    }
    CreateLeader(world, joystick)->SetParent(&gameManager.object());
    // The camera must already stand at its starting place, since that position becomes the offset.
    auto* follow = camera.AddComponent<Camer_Follow>();
    // Where the camera sits relative to the leader: behind and above, looking down the course.
    follow->offset = camera.transform().position();
    for (const LevelLayout& layout : set.layouts) {
        gameManager.Levels.push_back(LevelTemplate(layout));
    }
    return true;
}

}  // namespace content
