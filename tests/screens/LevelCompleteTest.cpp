/*
 * Checks what follows a won level: the coins, the stars, the upgrade bar and the buttons that
 * leave the page. Win() calls LevelComplete() on the UI handler and waits for the page, then the
 * tests run time on and compare levelcompleteui with the store. Coins are paid once per loaded
 * scene, while stars and bar replay when the page is shown again. Levels and upgradesAvailable are
 * stored before LoadLevel(), but lvlcompleteCount is set after it, on the component in the loaded
 * scene.
 */
#include <gtest/gtest.h>

#include "content/OfflineServices.h"
#include "content/Scenes.h"
#include "core/GameEnums.h"
#include "core/StoreManager.h"
#include "engine/Log.h"
#include "screens/levelcompleteui.h"
#include "tests/screens/ScreensFixture.h"

namespace game::test {
namespace {

class LevelCompleteTest : public ScreensFixture {
  protected:
    levelcompleteui& Complete() { return *world.FindObjectOfType<levelcompleteui>(true); }
    void Win() {
        ui().LevelComplete();
        Run(0.9f);
        // A fatal assertion in a helper ends only the helper, so the calling test goes on even
        // when the page did not appear.
        ASSERT_TRUE(Shown("Lcomplete_Page"));
    }
};

TEST_F(LevelCompleteTest, RewardIsBasePlusADrawPerLevelReached) {
    for (int levels : {0, 1, 9, 30}) {
        SCOPED_TRACE(levels);
        for (int run = 0; run < 5; ++run) {
            // Clearing the total makes the stored coins equal to this win's reward alone.
            prefs().SetInt("totalCoins", 0);
            prefs().SetInt("Levels", levels);
            LoadLevel();
            Win();
            const int paid = prefs().GetInt("totalCoins");
            EXPECT_EQ(paid, Complete().lvlcoins);
            EXPECT_EQ(Complete().Reward_text->text, "+" + std::to_string(paid));
            // The reward is 639 plus Levels times a draw from 100 to 174. With 9 levels it lies
            // between 639 + 900 = 1539 and 639 + 1566 = 2205. Zero levels has its own branch
            // because a remainder by zero is undefined.
            if (levels == 0) {
                EXPECT_EQ(paid, 639);
            } else {
                EXPECT_EQ((paid - 639) % levels, 0);
                EXPECT_GE(paid, 639 + 100 * levels);
                EXPECT_LE(paid, 639 + 174 * levels);
            }
        }
    }
}

TEST_F(LevelCompleteTest, CoinsArePaidOncePerSceneLifeWhileTheRestReplays) {
    prefs().SetInt("Levels", 2);
    LoadLevel();
    Win();
    const int paid = prefs().GetInt("totalCoins");
    ASSERT_GT(paid, 0);
    Run(3);
    // Off to the chest page and back: the stars and the bar replay, the coins do not.
    ASSERT_TRUE(Press("ChestButton"));
    world.Step(0.02f);
    EXPECT_TRUE(Shown("Chest_Page"));
    EXPECT_FALSE(Shown("Lcomplete_Page"));
    ui().Chest_Page->SetActive(false);
    ui().Lcomplete_Page->SetActive(true);
    // Capture starts after the first showing, so the one "ShowStars 3" counted below comes from
    // the replay.
    engine::LogCapture log;
    Run(2.5f);
    EXPECT_EQ(prefs().GetInt("totalCoins"), paid);
    EXPECT_EQ(Complete().lvlcompleteCount, 2);
    EXPECT_EQ(log.Count("ShowStars 3"), 1);
    // A new life of the scene pays again.
    ASSERT_TRUE(Press("RetryButton"));
    world.Step(0.02f);
    world.Step(0.02f);
    Win();
    EXPECT_GT(prefs().GetInt("totalCoins"), paid);
    EXPECT_EQ(prefs().GetInt("Levels"), 2);
}

TEST_F(LevelCompleteTest, StarsAppearOneAfterAnotherAndTheMusicStops) {
    LoadLevel();
    Win();
    std::vector<engine::Image*> stars;
    for (auto& a : Complete().Star_Animators) {
        stars.push_back(a->GetComponent<engine::Image>());
    }
    auto lit = [&] {
        int n = 0;
        for (auto* s : stars) {
            n += s->enabled() ? 1 : 0;
        }
        return n;
    };
    // Win() has already used 0.9 seconds, so the checks for one, two and three stars fall 1.9, 2.4
    // and 2.9 seconds after the win.
    EXPECT_EQ(lit(), 0);
    Run(1.0f);
    EXPECT_EQ(lit(), 1);
    Run(0.5f);
    EXPECT_EQ(lit(), 2);
    Run(0.5f);
    EXPECT_EQ(lit(), 3);
    EXPECT_TRUE(SoundManager::ismutemusic);
    EXPECT_EQ(prefs().GetInt("musicIsOn", 1), 1) << "the stored setting is left alone";
}

TEST_F(LevelCompleteTest, BarMovesOneCompletionAndOpensTheUnlockPageWhenFull) {
    struct Row {
        int startCount;
        int upgradesAvail;
        int ownedUpgrade;  // -1: none beyond the first
        float fill;
        const char* label;
        int storedAfter;
        bool unlockPage;
    };
    // A win moves the bar by one fifth, so startCount 3 ends at (3 + 1) / 5 = 0.8. At 5 / 5 the
    // unlock page opens, the count goes back to 1 and upgradesAvailable moves from 2 to 3, or to 4
    // when flag 3 is already owned.
    const Row rows[] = {
        {0, 0, -1, 0.2f, "20%", 0, false},  // first showing after a load: 0 % -> 20 %
        {3, 0, -1, 0.8f, "80%", 0, false},
        {4, 0, -1, 1.0f, "100%", 1, true},  // full: the next upgrade becomes available
        {4, 2, 3, 1.0f, "100%", 4, true},   // an upgrade already owned is skipped
        {4, 2, -1, 1.0f, "100%", 3, true},
        {4, 8, -1, 1.0f, "100%", 9, true},  // the last upgrade: a flag past the list reads as not owned
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.startCount * 100 + row.upgradesAvail);
        prefs().DeleteAll();
        prefs().SetInt(GameEnums::upgradesAvailable, row.upgradesAvail);
        std::vector<bool> flags(9, false);
        flags[0] = true;
        if (row.ownedUpgrade >= 0) {
            flags[static_cast<std::size_t>(row.ownedUpgrade)] = true;
        }
        platform::SetBoolArray(prefs(), GameEnums::charactersBought, flags);
        LoadLevel();
        Complete().lvlcompleteCount = row.startCount;
        Win();
        Run(7);
        // Partial fills are compared within 0.021, and of their label only the percent sign is
        // checked. The exact label is required on a full bar.
        EXPECT_NEAR(Complete().upgradeunlockbar->fillAmount, row.fill, 0.021f);
        EXPECT_EQ(Complete().upgradeunlocktext->text.back(), '%');
        if (row.fill >= 1) {
            EXPECT_EQ(Complete().upgradeunlocktext->text, row.label);
        }
        EXPECT_EQ(prefs().GetInt(GameEnums::upgradesAvailable), row.storedAfter);
        EXPECT_EQ(Shown("Upgradeunlock_Page"), row.unlockPage);
        EXPECT_EQ(Complete().lvlcompleteCount, row.unlockPage ? 1 : row.startCount + 1);
    }
}

TEST_F(LevelCompleteTest, BarStartsFromThePreviousStepAndTakesOneSecondBeforeMoving) {
    LoadLevel();
    Complete().lvlcompleteCount = 2;
    ui().LevelComplete();
    // The page is sampled soon after it appears, before the bar moves: count 2 shows 2 / 5 = 0.4.
    // It still stands there at 1.72 seconds and is on its way to 0.6 at 2.22.
    Run(0.82f);
    ASSERT_TRUE(Shown("Lcomplete_Page"));
    EXPECT_FLOAT_EQ(Complete().upgradeunlockbar->fillAmount, 0.4f);
    EXPECT_EQ(Complete().upgradeunlocktext->text, "40%");
    Run(0.9f);
    EXPECT_FLOAT_EQ(Complete().upgradeunlockbar->fillAmount, 0.4f);
    Run(0.5f);
    EXPECT_GT(Complete().upgradeunlockbar->fillAmount, 0.4f);
    EXPECT_LT(Complete().upgradeunlockbar->fillAmount, 0.6f);
}

TEST_F(LevelCompleteTest, NoProgressOnceEveryUpgradeIsAvailable) {
    prefs().SetInt(GameEnums::upgradesAvailable, 9);
    LoadLevel();
    // A count of 4 would otherwise fill the bar on this win, so the empty bar is due to the stored
    // 9 and not to a lack of completions.
    Complete().lvlcompleteCount = 4;
    Win();
    Run(7);
    EXPECT_EQ(Complete().upgradeunlockbar->fillAmount, 0);
    EXPECT_EQ(prefs().GetInt(GameEnums::upgradesAvailable), 9);
    EXPECT_FALSE(Shown("Upgradeunlock_Page"));
}

TEST_F(LevelCompleteTest, NextAdvancesTheLevelAndRetryRotatesTheMiniPanel) {
    // The pointer is used again after Retry has loaded the scene anew, so this object has to
    // outlive that load.
    auto* ads = world.CreateObject("ads")->AddComponent<AdManager>();
    ads->miniadnum = "1";
    ads->Miniad = world.CreateObject("mini", &ads->object());
    LoadLevel();
    Win();
    EXPECT_TRUE(ads->Miniad->activeSelf());
    ASSERT_TRUE(Press("RetryButton"));
    EXPECT_EQ(ads->adnum, 2);
    EXPECT_FALSE(ads->Miniad->activeSelf());
    world.Step(0.02f);
    world.Step(0.02f);
    Win();
    ASSERT_TRUE(Press("NextButton"));
    EXPECT_EQ(ads->adnum, 2) << "leaving through Next neither hides nor rotates the panel";
    world.Step(0.02f);
    EXPECT_EQ(prefs().GetInt("Levels"), 1);
}

TEST_F(LevelCompleteTest, NextPressedAsThePageAppearsPaysForTheLevelJustWon) {
    LoadLevel();
    ui().LevelComplete();
    RunUntil([&] { return Shown("Lcomplete_Page"); }, 1);
    // Next raises Levels to 1, and a reward worked out with that value would be at least 639 + 100
    // = 739. The expected 639 shows that the coins are settled with the old value.
    ASSERT_TRUE(Press("NextButton"));
    world.Step(0.02f);
    EXPECT_EQ(prefs().GetInt("totalCoins"), 639);
    EXPECT_EQ(prefs().GetInt("Levels"), 1);
}

// The shipped scenes from a fresh store: one won level pays the first level's 639 coins.
TEST_F(LevelCompleteTest, OneWonLevelFromAFreshStoreLeaves639CoinsAndLevelOne) {
    engine::World game(11);
    // This world has its own services, so the results are read from gameServices and not through
    // the fixture's prefs().
    content::OfflineServices gameServices(game);
    content::RegisterScenes(game);
    ASSERT_TRUE(game.LoadSceneNow("GamePlay"));
    game.Step(0.02f);
    ASSERT_TRUE(UiHandler::_instance);
    UiHandler::_instance->LevelComplete();
    // 200 steps of 0.02 make four seconds, well past the appearance of the page and its button.
    for (int i = 0; i < 200; ++i) {
        game.Step(0.02f);
    }
    engine::SceneObject* next = game.Find("NextButton");
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->GetComponent<engine::Button>()->Click());
    game.Step(0.02f);
    EXPECT_EQ(gameServices.prefs().GetInt("totalCoins", -1), 639);
    EXPECT_EQ(gameServices.prefs().GetInt("Levels", -1), 1);
}

}  // namespace
}  // namespace game::test
