/*
 * Loads the "GamePlay" scene against a throwaway assets folder and checks what comes of the level
 * files in it. Each test writes its files through TempAssets before LoadSceneNow, because the load
 * is what reads them, then steps the world once so that first-frame work has run. One test covers
 * files that all load, the other a set in which one file holds a value out of range.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "combat/PlayerShootingController.h"
#include "content/OfflineServices.h"
#include "content/Scenes.h"
#include "core/GameManager.h"
#include "engine/Log.h"
#include "platform/Prefs.h"

namespace content::test {
namespace {

// Points the game at a temporary assets folder for one test.
class TempAssets {
  public:
    TempAssets() {
        // The test's name is part of the path, so two tests of one run don't share a folder.
        dir_ = std::filesystem::temp_directory_path() /
               ("pebble-assets-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_ / "levels");
        setenv("PEBBLE_ASSETS", dir_.c_str(), 1);
    }
    ~TempAssets() {
        unsetenv("PEBBLE_ASSETS");
        std::filesystem::remove_all(dir_);
    }
    void Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the scene is loaded.
        std::ofstream(dir_ / "levels" / name) << text;
    }

  private:
    std::filesystem::path dir_;
};

class Populate : public ::testing::Test {
  protected:
    void SetUp() override { RegisterScenes(world); }
    engine::World world{3};
    // Order matters: services is built from world, and prefs_ points into services.
    OfflineServices services{world};
    platform::Prefs* prefs_ = &services.prefs();
};

TEST_F(Populate, BuildsTheSquadAndOneTemplatePerFile) {
    TempAssets assets;
    const char* level = R"({"name":"L","boxes":[{"tag":"EnemyBox","x":0,"z":10}],"guns":[],"walls":[]})";
    assets.Write("a.json", level);
    assets.Write("b.json", level);
    // Sits beside the two layouts and must not be counted, hence 2 levels below and not 3.
    assets.Write("notes.txt", "not a level");
    ASSERT_TRUE(world.LoadSceneNow("GamePlay"));
    auto* gm = world.FindObjectOfType<GameManager>();
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(gm->Levels.size(), 2u);
    engine::SceneObject* player = world.Find("Player");
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->CompareTag("Player"));
    EXPECT_NE(player->GetComponent<PlayerShootingController>(), nullptr);
    world.Step(0.02f);
    // Two layouts of one box each are loaded, yet the count is 1, not 2.
    EXPECT_EQ(gm->collectbuleTils, 1);
}

TEST_F(Populate, BadFileStopsTheLevelWithAMessageNamingFileAndField) {
    TempAssets assets;
    assets.Write("level01.json",
                 R"({"name":"L","boxes":[{"tag":"EnemyBox","x":0,"z":10}],"guns":[],"walls":[]})");
    assets.Write("level02.json",
                 R"({"name":"L","boxes":[{"tag":"EnemyBox","x":0,"z":99999}],"guns":[],"walls":[]})");
    engine::LogCapture log;
    ASSERT_TRUE(world.LoadSceneNow("GamePlay"));
    world.Step(0.02f);
    bool named = false;
    // One error line must name both the file and the field; two separate lines would not pass.
    for (const engine::LogLine& line : log.Lines()) {
        named |= line.level == engine::LogLevel::Error &&
                 line.text.find("level02.json") != std::string::npos &&
                 line.text.find("boxes[0].z") != std::string::npos;
    }
    EXPECT_TRUE(named);
    auto* gm = world.FindObjectOfType<GameManager>();
    ASSERT_NE(gm, nullptr);
    // level01.json is good, but one bad file leaves the whole list empty and no player is built.
    EXPECT_TRUE(gm->Levels.empty());
    EXPECT_EQ(world.Find("Player"), nullptr);
}

}  // namespace
}  // namespace content::test
