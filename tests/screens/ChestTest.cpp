/*
 * Checks the chest page from the press on a chest to the coins in the store. Each test loads a
 * level, shows Chest_Page directly and presses chests by object name, then runs simulated time and
 * compares the handler's state with the stored totalCoins. A prize is drawn at the press but paid
 * about two seconds later, so a read of the total taken too early still sees the old value.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/StoreManager.h"
#include "engine/Tween.h"
#include "screens/ChestHandler.h"
#include "tests/screens/ScreensFixture.h"

namespace game::test {
namespace {

class ChestTest : public ScreensFixture {
  protected:
    void OpenChestPage() {
        LoadLevel();
        ui().Chest_Page->SetActive(true);
        world.Step(0.02f);
    }
    ChestHandler& Chests() { return *world.FindObjectOfType<ChestHandler>(); }
    bool Open(int chest) { return Press("Chest" + std::to_string(chest)); }
    engine::Button& ChestButton(int chest) {
        return *world.FindIncludingInactive("Chest" + std::to_string(chest))->GetComponent<engine::Button>();
    }
    float KeyScale(int key) {
        return Chests().keys[static_cast<std::size_t>(key)]->object().transform().localScale().x;
    }
};

TEST_F(ChestTest, OpeningUsesAKeyAndPaysAfterTwoSecondsWithTheBackButton) {
    OpenChestPage();
    EXPECT_TRUE(Shown("TapPrompt"));
    EXPECT_FALSE(Shown("ChestBackButton"));
    ASSERT_TRUE(Open(4));
    EXPECT_EQ(Chests().randChest, 4);
    EXPECT_FALSE(Shown("TapPrompt"));
    EXPECT_FALSE(ChestButton(4).interactable);
    const std::string prize = Chests().rewardTxt->text;
    EXPECT_EQ(world.Find("Chest4")->FindChild("prizeTxt")->GetComponent<engine::Text>()->text, prize);
    // The payout falls between 1.1 and 2.1 seconds after the press. At this first stop the used
    // key has shrunk to nothing and the next one is untouched, but no coin is stored yet.
    Run(1.1f);
    EXPECT_FLOAT_EQ(KeyScale(0), 0.0f);
    EXPECT_FLOAT_EQ(KeyScale(1), 1.0f);
    EXPECT_EQ(prefs().GetInt("totalCoins"), 0);
    Run(1.0f);
    EXPECT_EQ(std::to_string(prefs().GetInt("totalCoins")), prize);
    EXPECT_TRUE(Shown("ChestBackButton"));
    // The default of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(prefs().GetInt("_keysCollected", -1), 0);
}

TEST_F(ChestTest, PrizesAreMultiplesOfTenFromOneHundredTo490) {
    std::set<int> seen;
    for (int round = 0; round < 20; ++round) {
        OpenChestPage();
        for (int chest = 0; chest < 3; ++chest) {
            ASSERT_TRUE(Open(chest));
            const int prize = std::stoi(Chests().rewardTxt->text);
            EXPECT_EQ(prize % 10, 0);
            EXPECT_GE(prize, 100);
            EXPECT_LE(prize, 490);
            seen.insert(prize);
        }
    }
    // Multiples of ten from 100 to 490 give 40 possible prizes, and 20 rounds of 3 chests make 60
    // draws.
    EXPECT_GT(seen.size(), 20u) << "the draw varies";
}

TEST_F(ChestTest, ThirdOpeningLocksEveryChestAndOffersKeysThreeTimes) {
    OpenChestPage();
    // Chests 0 to 2 are opened again in each pass, which works only because addkeys() made them
    // pressable at the end of the pass before. The last pass, with set 3, gets no new keys.
    for (int set = 0; set < 4; ++set) {
        SCOPED_TRACE(set);
        for (int chest = 0; chest < 3; ++chest) {
            ASSERT_TRUE(Open(chest));
        }
        EXPECT_EQ(Chests().chestsOpen, 3);
        for (int chest = 0; chest < 9; ++chest) {
            EXPECT_FALSE(ChestButton(chest).interactable) << chest;
            EXPECT_FALSE(engine::Tweens::Of(world).IsTweening(
                *world.FindIncludingInactive("Chest" + std::to_string(chest))));
        }
        EXPECT_FALSE(Open(5));
        Run(3.1f);
        // The first key set and three video sets: no fourth video offer.
        EXPECT_EQ(Shown("WatchVideoForKeysButton"), set < 3);
        if (set < 3) {
            Chests().addkeys();
            EXPECT_FALSE(Shown("WatchVideoForKeysButton"));
            EXPECT_EQ(Chests().views, set + 1);
            EXPECT_TRUE(ChestButton(0).interactable);
            EXPECT_FLOAT_EQ(KeyScale(0), 1.0f);
        }
    }
}

TEST_F(ChestTest, ReenteringStartsAFreshKeySetButKeepsTheVideoCount) {
    OpenChestPage();
    ASSERT_TRUE(Open(1));
    // Only one chest is open here, so views counts calls of addkeys() and not used-up key sets.
    Chests().addkeys();
    ASSERT_TRUE(Open(2));
    Run(3.1f);
    ASSERT_TRUE(Press("ChestBackButton"));
    EXPECT_FALSE(Shown("Chest_Page"));
    EXPECT_TRUE(Shown("Lcomplete_Page"));
    ui().Lcomplete_Page->SetActive(false);
    // The page is shown again without a scene load: chestsOpen and the buttons start afresh, but
    // views stays at 1.
    ui().Chest_Page->SetActive(true);
    EXPECT_EQ(Chests().chestsOpen, 0);
    EXPECT_TRUE(ChestButton(1).interactable);
    EXPECT_TRUE(ChestButton(2).interactable);
    EXPECT_EQ(Chests().views, 1);
    EXPECT_TRUE(engine::Tweens::Of(world).IsTweening(*world.Find("Chest0")));
}

TEST_F(ChestTest, CoinsTickOnlyWithSoundsStoredOn) {
    for (int soundsOn : {0, 1}) {
        SCOPED_TRACE(soundsOn);
        prefs().SetInt("soundsIsOn", soundsOn);
        OpenChestPage();
        ASSERT_TRUE(Open(0));
        int playing = 0;
        for (auto* source : world.FindObjectsOfType<engine::AudioSource>()) {
            playing += source->object().name() == "CoinRef" ? source->playCount : 0;
        }
        EXPECT_EQ(playing, soundsOn ? 10 : 0);
    }
}

TEST_F(ChestTest, LeavingBeforeThePayoutStillPaysEveryDrawnPrize) {
    OpenChestPage();
    ASSERT_TRUE(Open(0));
    const int first = std::stoi(Chests().rewardTxt->text);
    Run(2.1f);
    ASSERT_EQ(prefs().GetInt("totalCoins"), first);
    // The second prize is still waiting for its payout when the back button is pressed, so leaving
    // has to store it at once. With draws of 200 and 310 the total is 200 + 310 + 639 = 1149.
    ASSERT_TRUE(Open(1));
    const int second = std::stoi(Chests().rewardTxt->text);
    ASSERT_TRUE(Press("ChestBackButton")) << "the back button from the first payout is still up";
    // Back on the complete page, which pays the first level's 639 when first shown.
    EXPECT_EQ(prefs().GetInt("totalCoins"), first + second + 639);
    // This runs past the time of the normal payout, which would add the second prize again if it
    // were still pending.
    Run(3);
    EXPECT_EQ(prefs().GetInt("totalCoins"), first + second + 639) << "each prize paid once";
}

}  // namespace
}  // namespace game::test
