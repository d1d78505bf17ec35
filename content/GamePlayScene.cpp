#include "content/GamePlayScene.h"

#include "content/FightSound.h"
#include "content/GamePlayPages.h"
#include "content/LevelContent.h"
#include "content/SoundRig.h"
#include "content/ToastRig.h"
#include "content/UiBuilder.h"
#include "content/UpgradeLooks.h"
#include "core/GameManager.h"
#include "core/UiHandler.h"
#include "engine/Camera.h"
#include "engine/Joystick.h"
#include "engine/Log.h"

namespace content {

void BuildGamePlay(engine::World& world) {
    engine::SceneObject* camera = world.CreateObject("Main Camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<engine::Camera>();
    // High and far enough behind that the squad stays in the lower half whether it stands or runs
    // ahead of the lagging camera, pitched so the course ahead reaches the top of the screen.
    camera->transform().SetPosition({0, 12, -12});
    camera->transform().SetRotation(engine::Quat::Euler(25, 0, 0));

    MakeSoundManager(world);
    world.CreateObject("FightSound")->AddComponent<FightSound>();

    // The steering layer: the joystick lives on the lower half of the screen.
    engine::SceneObject* touchCanvas = world.CreateObject("touchCanavs");
    auto* joystick = world.CreateObject("Variable Joystick", touchCanvas)->AddComponent<engine::Joystick>();
    joystick->deadZone = 0.1f;

    engine::SceneObject* ingame = MakePage(world, "InagmeUI_Page", "", true);
    engine::Text* levelLabel = MakeText(world, ingame, "levelno", "", {0.02f, 0.02f, 0.2f, 0.06f});

    auto* ui = world.CreateObject("UiHandler")->AddComponent<UiHandler>();
    ui->InagmeUI_Page = ingame;
    BuildGamePlayPages(world, *ui, *ingame);
    ui->touchCanavs = touchCanvas;
    ui->levelno = levelLabel;

    MakeToastRig(world);

    auto* gameManager = world.CreateObject("GameManager")->AddComponent<GameManager>();
    if (!PopulateGamePlay(world, *gameManager, *joystick, *camera)) {
        // The level cannot start: leave the layouts empty so nothing is placed.
        engine::Log::Error("the level scene has no playable layouts");
        gameManager->Levels.clear();
    }
    DressLeader(world);
}

}  // namespace content
