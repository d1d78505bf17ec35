#pragma once
// A level scene built by hand: level loop, pages, joystick, camera and the squad leader at the
// origin, with an in-memory settings store. Layout pieces are placed with Place().

#include <gtest/gtest.h>

#include <memory>

#include "combat/PlayerHealthNew.h"
#include "combat/PlayerShootingController.h"
#include "content/LevelLayout.h"
#include "content/OfflineServices.h"
#include "content/TemplatesLevel.h"
#include "content/TemplatesSquad.h"
#include "core/GameManager.h"
#include "core/UiHandler.h"
#include "engine/Camera.h"
#include "engine/ClassSlot.h"
#include "engine/Joystick.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Prefs.h"

namespace combat::test {

inline constexpr float kDt = 0.02f;

class CombatFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::ResetClassSlots();
        engine::World::BuildScope scope(world);
        ui = world.CreateObject("UiHandler")->AddComponent<UiHandler>();
        ui->Lcomplete_Page = world.CreateObject("Lcomplete_Page");
        ui->Lfail_Page = world.CreateObject("Lfail_Page");
        ui->InagmeUI_Page = world.CreateObject("InagmeUI_Page");
        engine::SceneObject* canvas = world.CreateObject("touchCanavs");
        ui->touchCanavs = canvas;
        joystick = world.CreateObject("Joystick", canvas)->AddComponent<engine::Joystick>();
        camera = world.CreateObject("Main Camera");
        camera->SetTag("MainCamera");
        camera->AddComponent<engine::Camera>();
        gm = world.CreateObject("GameManager")->AddComponent<GameManager>();
        gm->Levels.push_back({"Empty", [](engine::SceneObject&) {}});
        leaderObject = content::CreateLeader(world, *joystick);
        leader = leaderObject->GetComponent<PlayerShootingController>();
        squad = leaderObject->GetComponent<PlayerHealthNew>();
    }
    void TearDown() override { engine::ResetClassSlots(); }

    // Places layout pieces as one level object, then runs a frame so their first frames pass.
    engine::SceneObject* Place(const content::LevelLayout& layout) {
        engine::SceneObject* level = world.Instantiate(content::LevelTemplate(layout));
        world.Step(kDt);
        return level;
    }
    void StepSeconds(float seconds) {
        int steps = static_cast<int>(seconds / kDt + 0.5f);
        for (int i = 0; i < steps; ++i) {
            world.Step(kDt);
        }
    }
    static content::BoxSpec Box(const std::string& tag, float x, float z) {
        return {tag, x, z, std::nullopt};
    }
    // A soldier that cannot die or shoot within a test's time unless asked.
    static content::BoxSpec SoldierBox(float x, float z, int health = 100000, float fireRate = 60) {
        return {"EnemyBox", x, z, content::SoldierSpec{health, 25, fireRate}};
    }

    engine::World world{7};
    UiHandler* ui = nullptr;
    GameManager* gm = nullptr;
    engine::Joystick* joystick = nullptr;
    engine::SceneObject* camera = nullptr;
    engine::SceneObject* leaderObject = nullptr;
    PlayerShootingController* leader = nullptr;
    PlayerHealthNew* squad = nullptr;

  private:
    content::OfflineServices services{world};
    platform::Prefs* prefs_ = &services.prefs();
};

}  // namespace combat::test
