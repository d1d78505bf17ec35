// Cost of the combat physics step with a crowded fight, and how fast a whole level plays headless.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/Pilot.h"
#include "combat/PlayerShootingController.h"
#include "combat/SquadProjectile.h"
#include "combat/SquadUnit.h"
#include "content/OfflineServices.h"
#include "content/Scenes.h"
#include "content/TemplatesLevel.h"
#include "content/TemplatesProjectiles.h"
#include "content/TemplatesSquad.h"
#include "core/GameManager.h"
#include "core/UiHandler.h"
#include "engine/Joystick.h"
#include "engine/Log.h"
#include "platform/Prefs.h"

namespace {

// A frame of this length runs one physics step, so each timed Step holds exactly one.
constexpr float kDt = 0.02f;
constexpr float kNever = 1e9f;

// A fight: the leader with 30 units, 100 soldiers in range, and projectiles homing on markers far
// from every collider so none of them hits.
class Fight {
  public:
    // Builds in two rounds with a Step after each: first the starting scene with the leader, then
    // the squad, the soldiers and the marker. Both Steps run before a benchmark's loop starts, so
    // no setup cost reaches the timing.
    explicit Fight(bool squadFires) {
        engine::Log::SetStderrLevel(engine::LogLevel::Error);
        {
            engine::World::BuildScope scope(world);
            world.CreateObject("UiHandler")->AddComponent<UiHandler>();
            engine::SceneObject* camera = world.CreateObject("Main Camera");
            camera->SetTag("MainCamera");
            camera->transform().SetPosition({0, 12, -12});
            auto* gm = world.CreateObject("GameManager")->AddComponent<GameManager>();
            // The game manager gets a single level that builds nothing, which leaves the soldiers
            // instantiated further down as the only ones in the fight.
            gm->Levels.push_back({"Empty", [](engine::SceneObject&) {}});
            auto* stick = world.CreateObject("Joystick")->AddComponent<engine::Joystick>();
            leader = content::CreateLeader(world, *stick)->GetComponent<PlayerShootingController>();
        }
        world.Step(kDt);
        const engine::Template kinds[] = {content::SpawnUnitTemplate(), content::MechineGunUnitTemplate(),
                                          content::LaderUnitTemplate()};
        // Runs parallel to `kinds`: `i % 3` picks both the template and the leader's list, so the
        // two orders must match. Thirty units put ten in each list.
        std::vector<engine::Ref<engine::SceneObject>>* lists[] = {
            &leader->spwanPlayerDups, &leader->mechinegunDups, &leader->laderPlayerDups};
        for (int i = 0; i < 30; ++i) {
            // Six columns at x -3 to 2 and five rows at z -2 to -6. Unit 8 takes the third
            // template and stands at x -1, z -3.
            engine::SceneObject* unit = world.Instantiate(
                kinds[i % 3], {static_cast<float>(i % 6 - 3), 0, -2.0f - static_cast<float>(i / 6)});
            unit->SetParent(&leader->object());
            lists[i % 3]->emplace_back(unit);
            if (!squadFires) {
                unit->GetComponent<SquadUnit>()->gunfireRate = kNever;
            }
        }
        if (!squadFires) {
            leader->gunfireRate = kNever;
        }
        content::LevelLayout layout{"fight", {}, {}, {}};
        // Ten columns from -9 to 9, two apart, and ten rows from 8 to 21.5. Box 37 lands in column
        // 5, row 12.5.
        for (int i = 0; i < 100; ++i) {
            layout.boxes.push_back({"EnemyBox", static_cast<float>(i % 10) * 2 - 9,
                                    8 + static_cast<float>(i / 10) * 1.5f,
                                    content::SoldierSpec{1000000, 25, kNever}});
        }
        world.Instantiate(content::LevelTemplate(layout));
        marker = world.CreateObject("Marker");
        // Shots start between z -150 and -199 and head for -400, so they fly away from the squad
        // and soldiers and have at least 201 units to go.
        marker->transform().SetPosition({0, 0, -400});
        world.Step(kDt);
    }

    // Keeps `count` projectiles in flight, spread along the way to the marker.
    void TopUp(std::size_t count) {
        // Dead references go first; otherwise they would count towards `count` and the flight
        // would thin out.
        std::erase_if(shots_, [](const engine::Ref<SquadProjectile>& s) { return !s; });
        engine::Template bullet = content::SpawnUnitBulletTemplate();
        while (shots_.size() < count) {
            // The lane follows the current list size and repeats every 50, so shot 57 starts at x
            // -18, z -157, the same place as shot 7.
            float lane = static_cast<float>(shots_.size() % 50);
            auto* shot =
                world.Instantiate(bullet, {lane - 25, 1, -150 - lane})->GetComponent<SquadProjectile>();
            shot->targetPostion = marker;
            shots_.emplace_back(shot);
        }
    }

    engine::World world{5};
    PlayerShootingController* leader = nullptr;
    engine::SceneObject* marker = nullptr;

  private:
    // Holds on to `world`, so it must stay declared after it: members are built in order and
    // destroyed in reverse.
    content::OfflineServices services_{world};
    std::vector<engine::Ref<SquadProjectile>> shots_;
};

void BM_FightStep(benchmark::State& state) {
    // With the squad silent, the projectile count is set by TopUp alone.
    Fight fight(false);
    const auto projectiles = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        // Replacing lost shots is kept off the clock, leaving only the Step measured.
        state.PauseTiming();
        fight.TopUp(projectiles);
        state.ResumeTiming();
        fight.world.Step(kDt);
    }
    state.counters["projectiles"] = static_cast<double>(projectiles);
}
BENCHMARK(BM_FightStep)->Arg(250)->Arg(1000)->Arg(2500)->Unit(benchmark::kMicrosecond);

// The same fight with the squad firing at its normal rate: every step launches new shots.
void BM_FightStepSquadFiring(benchmark::State& state) {
    Fight fight(true);
    for (auto _ : state) {
        state.PauseTiming();
        // TopUp counts only shots it launched itself, so the squad's own come on top of these
        // 1000.
        fight.TopUp(1000);
        state.ResumeTiming();
        fight.world.Step(kDt);
    }
}
BENCHMARK(BM_FightStepSquadFiring)->Unit(benchmark::kMicrosecond);

// Level 10 played by the pilot from start to result; reports simulated seconds per wall second.
void BM_WholeLevel(benchmark::State& state) {
    engine::Log::SetStderrLevel(engine::LogLevel::Error);
    double simulated = 0;
    for (auto _ : state) {
        // Each iteration plays in a fresh world, and building it is part of the measured time.
        engine::World world{42};
        content::OfflineServices services(world);
        // Index 9 is the tenth level counting from zero, hence the check below for at least 10. It
        // is set before the scene loads.
        services.prefs().SetInt("Levels", 9);
        content::RegisterScenes(world);
        world.LoadSceneNow("GamePlay");
        if (GameManager* gm = world.FindObjectOfType<GameManager>(); !gm || gm->Levels.size() < 10) {
            // Without its level files the scene is empty and the figure would mean nothing.
            state.SkipWithError("the level files were not found (set PEBBLE_ASSETS)");
            return;
        }
        app::Pilot pilot(world, app::PilotMode::Steer);
        // Ends at the first result or after 300 simulated seconds, about 15,000 frames, so a level
        // that never finishes cannot hang the run.
        while (pilot.TakeResults().empty() && world.time().time < 300) {
            pilot.BeforeFrame();
            world.Step(kDt);
        }
        simulated += world.time().time;
    }
    // Simulated time is summed over all iterations, then divided by the measured time: 120
    // simulated seconds in 4 gives 30.
    state.counters["sim_s_per_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeLevel)->Unit(benchmark::kMillisecond);

}  // namespace
