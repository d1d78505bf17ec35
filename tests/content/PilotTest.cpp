/*
 * Runs the pilot through whole levels in headless scenes and checks the results it reports. A
 * frame is BeforeFrame, which lets the pilot act, and then World::Step with a fixed time;
 * TakeResults hands over the levels finished so far. The tests compare those results with the
 * stored level index and coins, with the squad's health and the level layout, and with second runs
 * from the same seed. Tests that need a win or a loss are skipped when a probe ray finds no
 * physics.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "app/Pilot.h"
#include "combat/PlayerHealthNew.h"
#include "content/AssetsDir.h"
#include "content/LevelLoader.h"
#include "content/OfflineServices.h"
#include "content/Scenes.h"
#include "engine/ClassSlot.h"
#include "engine/Log.h"
#include "engine/Physics.h"
#include "platform/Prefs.h"
#include "tests/content/SceneFixture.h"

namespace content::test {
namespace {

constexpr float kDt = 0.02f;

// The pilot needs contacts and ray hits; without a physics layer no level can be won.
bool PhysicsAnswersRays() {
    // Puts a collider at z 5 and casts a ray 10 long at it from the origin. The step comes first,
    // to give the new collider a frame before it is asked for.
    engine::World world;
    engine::SceneObject* wall = world.CreateObject("wall");
    wall->transform().SetPosition({0, 0, 5});
    wall->AddComponent<engine::BoxCollider>();
    world.Step(kDt);
    return world.physics().Raycast({0, 0, 0}, {0, 0, 1}, 10).has_value();
}

class PilotRun : public SceneFixture<> {
  protected:
    // Plays until `count` results are in or `maxSeconds` of game time have passed.
    std::vector<app::LevelResult> Play(app::Pilot& pilot, std::size_t count, double maxSeconds) {
        std::vector<app::LevelResult> all;
        // The limit is the world's clock, not time since the call, so a second call on the same
        // world would need a later limit. On a timeout fewer than `count` results come back, and
        // callers check the size.
        while (all.size() < count && world.time().time < maxSeconds) {
            pilot.BeforeFrame();
            world.Step(kDt);
            for (const app::LevelResult& r : pilot.TakeResults()) {
                all.push_back(r);
            }
        }
        return all;
    }
};

TEST_F(PilotRun, WinsEveryShippedLevelInOrder) {
    if (!PhysicsAnswersRays()) {
        GTEST_SKIP() << "no physics layer yet: contacts and rays find nothing";
    }
    std::size_t levels = LoadLayoutDir(AssetsDir() / "levels").layouts.size();
    ASSERT_GE(levels, 20u);
    ASSERT_TRUE(world.LoadSceneNow("GamePlay"));
    app::Pilot pilot(world, app::PilotMode::Steer);
    // Allows 120 game seconds a level on average: 20 levels get 2400.
    std::vector<app::LevelResult> results = Play(pilot, levels, 120.0 * static_cast<double>(levels));
    ASSERT_FALSE(results.empty());
    // Goes through the results before their number is asserted, so a lost level is named even when
    // the run also fell short.
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_TRUE(results[i].won) << "level " << results[i].level << " lost after " << results[i].seconds
                                    << " s";
    }
    ASSERT_EQ(results.size(), levels);
    EXPECT_EQ(results.back().level, static_cast<int>(levels));
    // The stored index counts from 0 and moves on with a win, so after the last level it equals
    // the number of levels.
    EXPECT_EQ(world.services().Get<platform::Prefs>().GetInt("Levels"), static_cast<int>(levels));
}

TEST_F(PilotRun, IdleSquadLosesTheFirstLevelAndKeepsItsIndex) {
    if (!PhysicsAnswersRays()) {
        GTEST_SKIP() << "no physics layer yet: contacts and rays find nothing";
    }
    ASSERT_TRUE(world.LoadSceneNow("GamePlay"));
    app::Pilot pilot(world, app::PilotMode::Idle);
    // Standing still must lose the first level within a minute.
    std::vector<app::LevelResult> results = Play(pilot, 1, 60);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].won);
    EXPECT_EQ(results[0].level, 1);
    // The index stays at 0, so the lost level would be played again.
    EXPECT_EQ(world.services().Get<platform::Prefs>().GetInt("Levels"), 0);
    const content::RunFigures& f = results[0].figures;
    EXPECT_EQ(f.healthLeft, 0.0);
    EXPECT_GE(f.damageTaken, 100);
    EXPECT_EQ(f.units, 0);
    EXPECT_EQ(f.boxesCollected, 0);
    EXPECT_EQ(f.coins, 0);
}

// The human-like pilot draws every error from the run's seed: a seed repeats its run to the frame,
// another seed plays it differently.
TEST_F(PilotRun, HumanPilotRepeatsItsRunForASeedAndVariesWithTheSeed) {
    if (!PhysicsAnswersRays()) {
        GTEST_SKIP() << "no physics layer yet: contacts and rays find nothing";
    }
    auto playFirstLevel = [](std::uint32_t seed) {
        // Declared outside the block, so the result outlives the world, services and pilot, which
        // are torn down before the next run starts.
        std::optional<app::LevelResult> result;
        {
            engine::World w{seed};
            OfflineServices own(w);
            RegisterScenes(w);
            // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in
            // a lambda that returns one.
            EXPECT_TRUE(w.LoadSceneNow("GamePlay"));
            // The seed goes to both the world and the pilot; a repeat needs both to be the same.
            app::Pilot pilot(w, app::PilotMode::Human, seed);
            while (!result && w.time().time < 120) {
                pilot.BeforeFrame();
                w.Step(kDt);
                for (const app::LevelResult& r : pilot.TakeResults()) {
                    result = r;
                }
            }
        }
        return result;
    };
    std::optional<app::LevelResult> a = playFirstLevel(5), again = playFirstLevel(5),
                                    other = playFirstLevel(6);
    ASSERT_TRUE(a && again && other);
    EXPECT_TRUE(a->won);
    EXPECT_DOUBLE_EQ(a->seconds, again->seconds);
    EXPECT_EQ(a->figures.damageTaken, again->figures.damageTaken);
    // The other seed has to end at a different time; different errors with the same finish are not
    // enough.
    EXPECT_NE(a->seconds, other->seconds);
}

// The figures of a won run agree with what the level and the squad show at its end.
TEST_F(PilotRun, FiguresOfAWonLevelMatchTheSquadAndTheStore) {
    if (!PhysicsAnswersRays()) {
        GTEST_SKIP() << "no physics layer yet: contacts and rays find nothing";
    }
    LayoutSet set = LoadLayoutDir(AssetsDir() / "levels");
    ASSERT_FALSE(set.layouts.empty());
    const LevelLayout& first = set.layouts.front();
    ASSERT_TRUE(world.LoadSceneNow("GamePlay"));
    app::Pilot pilot(world, app::PilotMode::Steer);
    // Stops in the frame the result is taken, so the squad is read as the pilot read it.
    std::vector<app::LevelResult> results;
    // Play is not used here because it steps the world after BeforeFrame and before taking
    // results, by which time the squad may have changed. This loop takes them in between and steps
    // only when there are none.
    while (results.empty() && world.time().time < 200) {
        pilot.BeforeFrame();
        results = pilot.TakeResults();
        if (results.empty()) {
            world.Step(kDt);
        }
    }
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].won);
    const content::RunFigures& f = results[0].figures;
    // Won by the last box: every box was gathered, every soldier had to die first.
    EXPECT_EQ(f.boxesCollected, static_cast<int>(first.boxes.size()));
    int soldiers = 0, yielding = 0;
    for (const BoxSpec& b : first.boxes) {
        soldiers += b.soldier ? 1 : 0;
        // A box with any tag but "Enemy" adds one unit to the squad, so three boxes of which one
        // is "Enemy" give two units.
        yielding += b.tag != "Enemy" ? 1 : 0;
    }
    EXPECT_GE(f.enemiesKilled, soldiers);
    EXPECT_EQ(f.units, yielding);
    EXPECT_EQ(f.damageTaken % PlayerHealthNew::kHitDamage, 0);
    const int health = PlayerHealthNew::playerhealthInstance->currentHealth;
    // Full health is taken to be what is left plus what was lost: 75 left after 25 damage gives
    // 0.75.
    EXPECT_DOUBLE_EQ(f.healthLeft, static_cast<double>(health) / (health + f.damageTaken));
    EXPECT_GT(f.coins, 0);
    // The run's coins equal the whole stored total only because this is the first level on a store
    // that began without coins.
    EXPECT_EQ(f.coins, world.services().Get<platform::Prefs>().GetInt("totalCoins"));
}

TEST_F(PilotRun, ChestsModeOpensChestsBetweenLevels) {
    if (!PhysicsAnswersRays()) {
        GTEST_SKIP() << "no physics layer yet: contacts and rays find nothing";
    }
    // Plays two wins in the given mode and returns the stored coins. World seed and levels are the
    // same for both modes, so a difference comes from what the pilot does between levels.
    auto coinsAfterTwoLevels = [](app::PilotMode mode) {
        engine::World w{42};
        OfflineServices own(w);
        platform::Prefs* prefs = &own.prefs();
        RegisterScenes(w);
        EXPECT_TRUE(w.LoadSceneNow("GamePlay"));
        app::Pilot pilot(w, mode);
        std::size_t won = 0;
        while (won < 2 && w.time().time < 200) {
            pilot.BeforeFrame();
            w.Step(kDt);
            for (const app::LevelResult& r : pilot.TakeResults()) {
                won += r.won ? 1 : 0;
            }
        }
        EXPECT_EQ(won, 2u);
        // The chest visit comes before the second Next.
        for (double until = w.time().unscaledTime + 6; w.time().unscaledTime < until;) {
            pilot.BeforeFrame();
            w.Step(kDt);
        }
        EXPECT_EQ(prefs->GetInt("Levels"), 2);
        return prefs->GetInt("totalCoins");
    };
    int plain = coinsAfterTwoLevels(app::PilotMode::Steer);
    int withChests = coinsAfterTwoLevels(app::PilotMode::Chests);
    EXPECT_GT(withChests, plain);
}

TEST_F(PilotRun, ResultsAreTheSameForTheSameSeed) {
    // No physics check here: the run need not be won, just repeated.
    ASSERT_TRUE(world.LoadSceneNow("GamePlay"));
    app::Pilot pilot(world, app::PilotMode::Steer);
    for (int i = 0; i < 500; ++i) {
        pilot.BeforeFrame();
        world.Step(kDt);
    }
    engine::Vec3 first = world.Find("Player")->transform().position();

    // Seed 42 must match the seed of the fixture's world, or the two runs have no reason to agree.
    engine::World again{42};
    OfflineServices againServices(again);
    RegisterScenes(again);
    ASSERT_TRUE(again.LoadSceneNow("GamePlay"));
    app::Pilot second(again, app::PilotMode::Steer);
    for (int i = 0; i < 500; ++i) {
        second.BeforeFrame();
        again.Step(kDt);
    }
    // Compared exactly, with no tolerance: after 500 frames, 10 game seconds, the smallest drift
    // between the runs counts as a failure.
    EXPECT_EQ(again.Find("Player")->transform().position(), first);
}

}  // namespace
}  // namespace content::test
