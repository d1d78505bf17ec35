// Plays each shipped level with the pilot, headless with a fixed frame: every level is won within
// its band of game seconds, and none presses the squad as hard as the last one. A sample of levels
// is played by the human-like pilot on a few seeds: the first levels are won, the last ones are
// neither a sure win nor out of reach.

#include <gtest/gtest.h>

#include <cstdint>

#include "app/Pilot.h"
#include "content/AssetsDir.h"
#include "content/LevelLoader.h"
#include "content/OfflineServices.h"
#include "content/Scenes.h"
#include "content/TemplatesSquad.h"
#include "engine/Log.h"
#include "platform/Prefs.h"

namespace content::test {
namespace {

constexpr float kDt = 0.02f;

std::size_t ShippedLevels() {
    return LoadLayoutDir(AssetsDir() / "levels").layouts.size();
}

// Plays level `number` (1-based) once, from a fresh store and scene, until its result shows.
std::optional<app::LevelResult> PlayLevel(int number, app::PilotMode mode, std::uint32_t seed = 1) {
    std::optional<app::LevelResult> result;
    {
        engine::World world{seed};
        OfflineServices services(world);
        services.prefs().SetInt("Levels", number - 1);
        RegisterScenes(world);
        if (world.LoadSceneNow("GamePlay")) {
            app::Pilot pilot(world, mode, seed);
            while (!result && world.time().time < 300) {
                pilot.BeforeFrame();
                world.Step(kDt);
                for (const app::LevelResult& r : pilot.TakeResults()) {
                    result = r;
                }
            }
        }
    }
    return result;
}

double Pressure(const app::LevelResult& r) {
    return r.won ? 1.0 - r.figures.healthLeft : 1.0;
}

// Each case plays this many levels in a row and the last level once, to compare them with: the
// cases run side by side, and the last level is not played again for every level.
constexpr int kLevelsPerCase = 5;

class LevelCurve : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { engine::Log::SetStderrLevel(engine::LogLevel::Error); }
    void TearDown() override { engine::Log::SetStderrLevel(engine::LogLevel::Info); }
};

TEST_P(LevelCurve, PilotWinsInItsBandAndTheLastLevelIsHarder) {
    const int last = static_cast<int>(ShippedLevels());
    const std::optional<app::LevelResult> hardest = PlayLevel(last, app::PilotMode::Steer);
    EXPECT_TRUE(hardest && hardest->won) << "the last level, " << last << ", was not won";
    for (int level = GetParam(); level < GetParam() + kLevelsPerCase && level <= last; ++level) {
        std::optional<app::LevelResult> r = level == last ? hardest : PlayLevel(level, app::PilotMode::Steer);
        if (!r) {
            ADD_FAILURE() << "level " << level << " came to no result";
            continue;
        }
        EXPECT_TRUE(r->won) << "level " << level << " lost after " << r->seconds << " s";
        const double lo = level == 1 ? 20 : 30, hi = level == 1 ? 40 : 90;
        EXPECT_GE(r->seconds, lo) << "level " << level;
        EXPECT_LE(r->seconds, hi) << "level " << level;
        EXPECT_LE(r->figures.boxesCollected, kSquadSlots) << "level " << level;
        if (level < last && hardest && hardest->won) {
            EXPECT_LT(Pressure(*r), Pressure(*hardest))
                << "level " << level << " presses the squad at least as hard as level " << last;
        }
    }
}

// The cases start at levels 1, 1 + kLevelsPerCase, ...
INSTANTIATE_TEST_SUITE_P(Shipped, LevelCurve,
                         ::testing::Range(1, static_cast<int>(ShippedLevels()) + 1, kLevelsPerCase),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return "FromLevel" + std::to_string(p.param);
                         });

class HumanSample : public LevelCurve {};

// The first levels teach, and so does the level that brings in each new element (the flankers on
// 6): a person wins them at the first try.
TEST_P(HumanSample, FirstLevelsAreWonAtTheFirstTry) {
    const int level = GetParam();
    for (std::uint32_t seed : {1u, 2u}) {
        std::optional<app::LevelResult> r = PlayLevel(level, app::PilotMode::Human, seed);
        ASSERT_TRUE(r) << "level " << level << " seed " << seed;
        EXPECT_TRUE(r->won) << "level " << level << " seed " << seed << " lost after " << r->seconds << " s";
    }
}
INSTANTIATE_TEST_SUITE_P(Shipped, HumanSample, ::testing::Values(1, 3, 6),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return "Level" + std::to_string(p.param);
                         });

// The last levels ask for play: over a few seeds a person wins some and loses some.
TEST(HumanSampleLast, LastLevelsAreNeitherSureNorOutOfReach) {
    engine::Log::SetStderrLevel(engine::LogLevel::Error);
    const int last = static_cast<int>(ShippedLevels());
    int won = 0, played = 0;
    for (int level : {last - 3, last}) {
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            std::optional<app::LevelResult> r = PlayLevel(level, app::PilotMode::Human, seed);
            ASSERT_TRUE(r) << "level " << level << " seed " << seed;
            won += r->won ? 1 : 0;
            ++played;
        }
    }
    engine::Log::SetStderrLevel(engine::LogLevel::Info);
    EXPECT_GE(won, 2) << "the human-like pilot wins " << won << " of " << played;
    EXPECT_LE(won, played - 1) << "the human-like pilot wins all " << played;
}

TEST(LevelCurveBoxes, NoLevelHoldsMoreBoxesThanTheSquadHasSlots) {
    LayoutSet set = LoadLayoutDir(AssetsDir() / "levels");
    ASSERT_GE(set.layouts.size(), 24u) << set.error;
    for (const LevelLayout& layout : set.layouts) {
        EXPECT_LE(layout.boxes.size(), static_cast<std::size_t>(kSquadSlots)) << layout.name;
    }
}

TEST(LevelCurveBoxes, FirstLevelIsWonWithoutBoxes) {
    engine::Log::SetStderrLevel(engine::LogLevel::Error);
    std::optional<app::LevelResult> r = PlayLevel(1, app::PilotMode::NoBoxes);
    engine::Log::SetStderrLevel(engine::LogLevel::Info);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->won);
    EXPECT_EQ(r->figures.boxesCollected, 0);
    EXPECT_EQ(r->figures.units, 0);
}

}  // namespace
}  // namespace content::test
