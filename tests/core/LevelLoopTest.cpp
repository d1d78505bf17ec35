/*
 * Drives the level loop by hand: load the scene, report a win, a loss or a way on through
 * UiHandler, then step the world until a page or a reload is due. The saved "Levels" number ties
 * the runs together: a load takes the label and the layout from it, and Next or a finished skip
 * raises it by one. Pages open on timers, so tests run to just before the due time, check that
 * nothing shows, and then run just past it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "content/Scenes.h"
#include "core/GameManager.h"
#include "core/UiHandler.h"
#include "engine/Log.h"
#include "platform/Analytics.h"
#include "screens/AdManager.h"
#include "screens/RatePopHandler.h"
#include "tests/core/GameFixture.h"

namespace game::test {
namespace {

// The level scene with a set of empty layouts of our own, so the loop can be driven by hand.
class LevelLoopTest : public GameFixture {
  protected:
    void SetUp() override {
        // The builder runs at each load, not here, and reads layouts then. A test can therefore
        // change layouts up to its call of Load.
        world.RegisterScene({"GamePlay", 2, [this](engine::World& w) {
                                 auto* ui = w.CreateObject("UiHandler")->AddComponent<UiHandler>();
                                 for (auto* page : {&ui->InagmeUI_Page, &ui->Lcomplete_Page, &ui->Lfail_Page,
                                                    &ui->LSkip_Page, &ui->touchCanavs, &ui->Settings_Page}) {
                                     *page = w.CreateObject("page");
                                 }
                                 ui->levelno = w.CreateObject("label")->AddComponent<engine::Text>();
                                 auto* gm = w.CreateObject("GameManager")->AddComponent<GameManager>();
                                 for (int i = 0; i < layouts; ++i) {
                                     gm->Levels.push_back(
                                         {"L" + std::to_string(i), [i](engine::SceneObject& root) {
                                              // The tag is how a test tells which layout was
                                              // placed.
                                              root.SetTag("layout" + std::to_string(i));
                                          }});
                                 }
                             }});
    }
    void Load() {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(world.LoadSceneNow("GamePlay"));
        world.Step(0.02f);
    }
    // Looked up afresh at each call, because a reload builds a new UiHandler and GameManager.
    // Don't hold the reference across one.
    UiHandler& ui() { return *UiHandler::_instance; }
    GameManager& gm() { return *GameManager::gamMangrInstance_; }
    bool Shown(engine::Ref<engine::SceneObject>& page) { return page->activeSelf(); }

    int layouts = 3;
};

TEST_F(LevelLoopTest, FirstLaunchCreatesLevelsAndPlacesFirstLayout) {
    Load();
    // The fallback of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(prefs().GetInt("Levels", -1), 0);
    EXPECT_EQ(ui().levelno->text, "LEVEL 1");
    EXPECT_EQ(gm().Playlevel, 0);
    EXPECT_NE(world.FindWithTag("layout0"), nullptr);
    EXPECT_TRUE(Shown(ui().InagmeUI_Page));
    EXPECT_FALSE(Shown(ui().Lcomplete_Page));
    EXPECT_EQ(ui().RewardCoins, 639);
    EXPECT_EQ(ui().starsCollected, 3);
}

TEST_F(LevelLoopTest, PastTheLastLayoutEachLoadPicksARandomOne) {
    // The three layouts have indexes 0 to 2, so 3 is the first value past the end. The label
    // counts from one and shows 4.
    prefs().SetInt("Levels", 3);
    Load();
    EXPECT_EQ(ui().levelno->text, "LEVEL 4");
    std::set<int> seen;
    // The first of the 30 picks comes from Load, the others from Retry. With even picks, the
    // chance of missing one of three layouts is about 3 * (2/3)^30, or 1.6 in 100,000.
    for (int i = 0; i < 30; ++i) {
        seen.insert(gm().Playlevel);
        ui().Retry();
        world.Step(0.02f);
        world.Step(0.02f);
    }
    EXPECT_EQ(seen.size(), 3u);
    // Retry plays again without moving the saved level on.
    EXPECT_EQ(prefs().GetInt("Levels"), 3);
}

TEST_F(LevelLoopTest, WinShowsCompletePageAfterDelayAndFirstResultStands) {
    Load();
    ui().LevelComplete();
    // Run takes 38 steps of 0.02 s here and 3 more below, so the page has to open between 0.76 s
    // and 0.82 s.
    Run(0.76f);
    EXPECT_FALSE(Shown(ui().Lcomplete_Page));
    Run(0.06f);
    EXPECT_TRUE(Shown(ui().Lcomplete_Page));
    EXPECT_FALSE(Shown(ui().InagmeUI_Page));
    EXPECT_FALSE(Shown(ui().touchCanavs));
    // A late loss (a shot still in flight) and a second win change nothing.
    ui().LevelFail();
    ui().LevelComplete();
    Run(3.0f);
    EXPECT_FALSE(Shown(ui().Lfail_Page));
    EXPECT_TRUE(Shown(ui().Lcomplete_Page));
}

TEST_F(LevelLoopTest, LossShowsFailPageAfterTwoSeconds) {
    Load();
    ui().LevelFail();
    Run(1.96f);
    EXPECT_FALSE(Shown(ui().Lfail_Page));
    Run(0.06f);
    EXPECT_TRUE(Shown(ui().Lfail_Page));
    // The rule holds the other way round too: a win reported after a loss opens no page.
    ui().LevelComplete();
    Run(1.0f);
    EXPECT_FALSE(Shown(ui().Lcomplete_Page));
    ui().Retry();
    world.Step(0.02f);
    EXPECT_EQ(prefs().GetInt("Levels"), 0);
}

TEST_F(LevelLoopTest, OnlyTheFirstWayOnCountsBeforeTheSceneGoes) {
    Load();
    ui().Next();
    ui().Next();  // a double tap
    ui().Retry();
    world.Step(0.02f);  // the reload
    world.Step(0.02f);  // the new run's first frame
    EXPECT_EQ(prefs().GetInt("Levels"), 1);
    // The skip starts its timer, then Next raises the level from 1 to 2 and leaves the scene.
    // Running 2.1 s outlasts the timer; had it survived the reload, the level would be 3.
    ui().Skiplevel();
    ui().Next();
    Run(2.1f);
    EXPECT_EQ(prefs().GetInt("Levels"), 2) << "the skip timer dies with the scene the Next left";
}

TEST_F(LevelLoopTest, SkipShowsNoticeThenAdvances) {
    prefs().SetInt("Levels", 4);
    Load();
    ui().Skiplevel();
    EXPECT_TRUE(Shown(ui().LSkip_Page));
    Run(2.04f);
    EXPECT_EQ(prefs().GetInt("Levels"), 5);
    // The label comes from the reloaded scene: saved level 5 is shown as 6.
    EXPECT_EQ(ui().levelno->text, "LEVEL 6");
}

TEST_F(LevelLoopTest, RatePromptOnlyOnItsLevelAndUntilRated) {
    auto* adsObject = world.CreateObject("ads");
    // Made once, outside the scene's builder, and used after all three loads, so it has to outlive
    // them.
    auto* ads = adsObject->AddComponent<AdManager>();
    ads->Ratelvlnum = 2;
    ads->Ratepopup = world.CreateObject("rate", adsObject);
    ads->Ratepopup->SetActive(false);
    auto* rate = ads->Ratepopup->AddComponent<RatePopHandler>();
    (void)rate;
    struct Row {
        int levels;
        std::string rated;
        bool opens;
    };
    // The prompt's level counts from one: Ratelvlnum 2 matches a saved 1. The second row misses
    // the level, the third is already rated.
    const Row rows[] = {{1, "false", true}, {0, "false", false}, {1, "true", false}};
    for (const Row& row : rows) {
        prefs().SetInt("Levels", row.levels);
        prefs().SetString("IsRated", row.rated);
        Load();
        // The first row leaves the popup open, and it is still there after the next load.
        ads->Ratepopup->SetActive(false);
        engine::LogCapture capture;
        ui().LevelComplete();
        Run(1.76f);
        EXPECT_FALSE(ads->Ratepopup->activeSelf());
        Run(0.06f);
        EXPECT_EQ(ads->Ratepopup->activeSelf(), row.opens) << row.levels << " " << row.rated;
        // The line is logged whether or not the popup opens. For the first row it reads "2Level
        // Numberfalse".
        EXPECT_EQ(capture.Count(std::to_string(row.levels + 1) + "Level Number" + row.rated), 1);
    }
}

TEST_F(LevelLoopTest, LevelStartIsReportedToAnalytics) {
    std::filesystem::path file = std::filesystem::temp_directory_path() / "pebble-analytics-test.jsonl";
    // Clears what an earlier run may have left, so that the first line read below belongs to this
    // one.
    std::filesystem::remove(file);
    ASSERT_TRUE(platform::Analytics::Open(file));
    prefs().SetInt("Levels", 6);
    Load();
    // Closed before reading, so the event is in the file by then.
    platform::Analytics::Close();
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    EXPECT_NE(line.find("\"event\":\"Playing Level\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"LevelNo\":7"), std::string::npos) << line;
    std::filesystem::remove(file);
}

TEST_F(LevelLoopTest, NoLayoutsIsAnErrorNotACrash) {
    layouts = 0;
    // Must exist before Load, since the message is logged during it.
    engine::LogCapture capture;
    Load();
    EXPECT_TRUE(capture.Contains("no level layouts"));
}

}  // namespace
}  // namespace game::test
