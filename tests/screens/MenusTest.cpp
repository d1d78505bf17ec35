/*
 * Checks the shipped start scene, main menu, rating prompt, mini panel, help and in-game buttons
 * by pressing the widgets a player would press. Menu tests go through Start(), which loads the
 * first scene and lets it hand over to MainMenu, while level tests call LoadLevel() directly.
 * AdManager, HomeScreen and RatePopHandler are reached through static instances, and the first two
 * are expected to stay alive when the scene changes. Results are read from widget visibility, the
 * store and the recorded links.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/MenuScenes.h"
#include "content/Scenes.h"
#include "engine/Log.h"
#include "engine/Tween.h"
#include "platform/Device.h"
#include "screens/ImageSwitcher.h"
#include "screens/ingameui.h"
#include "tests/screens/ScreensFixture.h"

namespace game::test {
namespace {

// The shipped first scene and main menu.
class MenusTest : public ScreensFixture {
  protected:
    MenusTest() : ScreensFixture(false) {
        content::RegisterScenes(world);
        // Links are recorded in opened and not launched, so the rating test can count them and
        // compare the store link.
        platform::SetUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }

    void Start() {
        ASSERT_TRUE(world.LoadSceneNow("Start"));
        // The hand-over from Start to MainMenu has to be complete after these two frames.
        world.Step(0.02f);
        world.Step(0.02f);
        ASSERT_EQ(world.activeSceneName(), "MainMenu");
    }
    AdManager& Ads() { return *AdManager::Instance(); }
    RatePopHandler& Rate() { return *RatePopHandler::instance; }

    std::vector<std::string> opened;
};

TEST_F(MenusTest, FirstSceneHandsOverToTheMenuAndItsObjectsSurvive) {
    engine::LogCapture log;
    Start();
    EXPECT_TRUE(AdManager::Instance());
    EXPECT_TRUE(HomeScreen::instance);
    EXPECT_TRUE(RatePopHandler::instance);
    EXPECT_EQ(world.FindIncludingInactive("LoadingCanvas"), nullptr);
    EXPECT_TRUE(log.Contains("Single (Start)"));
    EXPECT_TRUE(Shown("LoadingBarPage"));
    Run(2.1f);
    EXPECT_FALSE(Shown("LoadingBarPage")) << "the full bar hides its page";
    ASSERT_TRUE(Press("PlayButton"));
    world.Step(0.02f);
    EXPECT_EQ(world.activeSceneName(), "GamePlay");
    EXPECT_TRUE(AdManager::Instance());
    EXPECT_TRUE(HomeScreen::instance);
}

TEST_F(MenusTest, AStartSceneLoadedAgainKeepsTheFirstFacade) {
    Start();
    AdManager* first = AdManager::Instance();
    Start();
    EXPECT_EQ(AdManager::Instance(), first);
    // The pointer alone would still match if the second load had left another AdManager beside the
    // first, so the instances are counted too.
    EXPECT_EQ(world.FindObjectsOfType<AdManager>(true).size(), 1u);
}

TEST_F(MenusTest, RateStarsChooseBetweenRatingAndThanks) {
    Start();
    for (int stars = 1; stars <= 5; ++stars) {
        SCOPED_TRACE(stars);
        Ads().Ratepopup->SetActive(true);
        // Open() has to bring the prompt back to its unanswered state: both buttons must be hidden
        // although the round before ended with one of them showing.
        Rate().Open();
        EXPECT_EQ(Rate().Desc->text, Ads().Ratetext);
        EXPECT_FALSE(Shown("RateBtn"));
        EXPECT_FALSE(Shown("ThankYouBtn"));
        ASSERT_TRUE(Press("Star" + std::to_string(stars)));
        EXPECT_EQ(Shown("RateBtn"), stars > 3);
        EXPECT_EQ(Shown("ThankYouBtn"), stars <= 3);
        for (int i = 1; i <= 5; ++i) {
            EXPECT_EQ(Shown("FillStar" + std::to_string(i)), i <= stars) << i;
        }
    }
    // A later, lower tap leaves the higher stars filled.
    ASSERT_TRUE(Press("Star2"));
    EXPECT_TRUE(Shown("FillStar5"));
    EXPECT_TRUE(Shown("ThankYouBtn"));
    EXPECT_FALSE(Shown("RateBtn"));
}

TEST_F(MenusTest, RatingOrThankingStoresIsRatedAndClosingOtherwiseDoesNot) {
    struct Row {
        int star;
        const char* button;
        std::string rated;
        bool opensStore;
    };
    const Row rows[] = {
        {5, "RateBtn", "true", true}, {2, "ThankYouBtn", "true", false}, {4, "RateLaterButton", "", false}};
    Start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        prefs().DeleteKey("IsRated");
        opened.clear();
        int raised = 0;
        // RateSuccessCallBack is static and the lambda refers to the local raised, so it is
        // removed by id before the round ends. Left in, it would write to a dead variable in later
        // rounds.
        int id = RatePopHandler::RateSuccessCallBack.Add([&] { ++raised; });
        Ads().Ratepopup->SetActive(true);
        Rate().Open();
        ASSERT_TRUE(Press("Star" + std::to_string(row.star)));
        ASSERT_TRUE(Press(row.button));
        EXPECT_EQ(prefs().GetString("IsRated", ""), row.rated);
        EXPECT_FALSE(Ads().Ratepopup->activeSelf());
        EXPECT_EQ(raised, row.rated.empty() ? 0 : 1);
        EXPECT_EQ(opened.size(), row.opensStore ? 1u : 0u);
        if (row.opensStore) {
            EXPECT_EQ(opened[0],
                      "market://details?id=" + world.services().Get<platform::Settings>().packageName);
        }
        RatePopHandler::RateSuccessCallBack.RemoveById(id);
    }
}

TEST_F(MenusTest, RatePromptSlidesInFromAbove) {
    Start();
    engine::SceneObject& popUp = *Rate().PopUp;
    Ads().Ratepopup->SetActive(true);
    Rate().Open();
    EXPECT_FLOAT_EQ(popUp.transform().localPosition().y, 1000);
    // Half a second is enough for the whole slide from 1000 to 0, and the small tolerance allows
    // for rounding at its end.
    Run(0.5f);
    EXPECT_NEAR(popUp.transform().localPosition().y, 0, 1e-3);
}

TEST_F(MenusTest, MiniPanelShowsOneButtonAndRotatesOnHide) {
    Start();
    const char* names[] = {"MiniadButton1", "MiniadButton2", "MiniadButton3"};
    for (int round = 0; round < 4; ++round) {
        // The four rounds show buttons 1, 2, 3 and 1 again, because each Hideminiad() moves adnum
        // on and it wraps after 3. The fourth hide therefore leaves adnum at 2.
        const int expected = round % 3;
        SCOPED_TRACE(round);
        Ads().Callminiad();
        EXPECT_TRUE(Shown("Miniad"));
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(Shown(names[b]), b == expected) << names[b];
        }
        Ads().Hideminiad();
        EXPECT_FALSE(Shown("Miniad"));
    }
    EXPECT_EQ(Ads().adnum, 2);
    Ads().miniadnum = "0";
    Ads().Callminiad();
    EXPECT_FALSE(Shown("Miniad"));
    Ads().Hideminiad();
    EXPECT_EQ(Ads().adnum, 3) << "the rotation goes on while the panel is off";
}

TEST_F(MenusTest, FirstLevelShowsHelpAndTheLevelLabels) {
    struct Row {
        int levels;
        bool help;
    };
    // Levels is stored from zero and the label adds one, so a stored 4 reads "Level: 5". Help
    // comes up for the stored 0 and not for 4.
    const Row rows[] = {{0, true}, {4, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.levels);
        prefs().SetInt("Levels", row.levels);
        LoadLevel();
        world.Step(0.02f);
        EXPECT_EQ(world.FindObjectOfType<ingameui>()->Levelnum->text,
                  "Level: " + std::to_string(row.levels + 1));
        EXPECT_EQ(Shown("HelpPanel"), row.help);
    }
}

TEST_F(MenusTest, HelpPicturesRotateAndTheHelpCloses) {
    // Levels is not set here, so the level loads as the first one, which is what brings up the
    // help.
    LoadLevel();
    world.Step(0.02f);
    auto* pictures = world.FindObjectOfType<ImageSwitcher>();
    ASSERT_NE(pictures, nullptr);
    // Picture 0 is showing at the start. The third press goes from 2 back to 0, and the fourth
    // shows that the cycle continues after the wrap.
    const int order[] = {1, 2, 0, 1};
    EXPECT_TRUE(Shown("HelpImage0"));
    EXPECT_FALSE(Shown("HelpImage1"));
    for (int next : order) {
        ASSERT_TRUE(Press("HelpNextButton"));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Shown("HelpImage" + std::to_string(i)), i == next);
        }
    }
    ASSERT_TRUE(Press("HelpCloseButton"));
    EXPECT_FALSE(Shown("HelpPanel"));
}

TEST_F(MenusTest, InGameAndFailButtonsMoveThroughTheLevels) {
    struct Row {
        const char* page;  // shown first, when not the in-game page
        const char* button;
        int levelsAfter;
    };
    const Row rows[] = {{nullptr, "RestartButton", 3},
                        {"Lfail_Page", "FailRetryButton", 3},
                        {"Lfail_Page", "FailNextButton", 4},
                        {nullptr, "PopUpCloseButton", 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        // From a stored 3, the restart and retry buttons stay at 3, while the next button and
        // closing PopUp go on to 4. Writing 3 in each round undoes the advance of an earlier row.
        prefs().SetInt("Levels", 3);
        LoadLevel();
        if (row.page) {
            // The fail page is switched on by hand, without losing a level. It can only be hidden
            // again after the press because the newly loaded scene starts with it off.
            world.FindIncludingInactive(row.page)->SetActive(true);
        }
        if (std::string(row.button) == "PopUpCloseButton") {
            world.FindIncludingInactive("PopUp")->SetActive(true);
        }
        ASSERT_TRUE(Press(row.button));
        world.Step(0.02f);
        EXPECT_EQ(prefs().GetInt("Levels"), row.levelsAfter);
        EXPECT_FALSE(Shown("Lfail_Page")) << "the scene was loaded again";
    }
}

}  // namespace
}  // namespace game::test
