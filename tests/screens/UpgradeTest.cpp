/*
 * Covers the upgrade page, where nine cards are bought with coins or, for a video card, unlocked
 * by selecting it. Ownership is a list of flags stored under GameEnums::charactersBought, and the
 * coins are stored under "totalCoins". A test stores its coins first, opens the page, presses
 * buttons by object name and compares the settings with what the page shows. A purchase is stored
 * at once, but the unlock effect and the free coins come later, so the world is stepped before
 * those are checked. The remaining tests cover a damaged list, unlocking everything without the
 * page, and the page that announces an available upgrade.
 */
#include <gtest/gtest.h>

#include "core/GameEnums.h"
#include "core/StoreManager.h"
#include "engine/Log.h"
#include "screens/upgradeunlockui.h"
#include "tests/screens/ScreensFixture.h"

namespace game::test {
namespace {

class UpgradeTest : public ScreensFixture {
  protected:
    void OpenUpgrades() {
        LoadLevel();
        ASSERT_TRUE(Press("UpgradeButton"));
        world.Step(0.02f);
        ASSERT_TRUE(Shown("Upgrade_Page"));
    }
    // Use this only after OpenUpgrades, because it dereferences the page's shared instance.
    UpgradeHandler& Upgrades() { return *UpgradeHandler::Instance; }
    // Also reads a label that is hidden. The text is the price in coins, or "Select" once the card
    // is owned.
    std::string PriceText(int card) {
        return Upgrades()
            .upgrades[static_cast<std::size_t>(card)]
            ->FindChild("UpgradePrice")
            ->GetComponentInChildren<engine::Text>(true)
            ->text;
    }
    // Reads the stored list and not the page, so it shows what would remain if the scene went
    // away.
    std::vector<bool> Flags() {
        return platform::GetBoolArray(prefs(), GameEnums::charactersBought, 9, false);
    }
    void Select(int card) { ASSERT_TRUE(Press("Card" + std::to_string(card))); }
};

TEST_F(UpgradeTest, FreshInstallOwnsOnlyTheFirstUpgrade) {
    OpenUpgrades();
    std::vector<bool> flags = Flags();
    ASSERT_EQ(flags.size(), 9u);
    EXPECT_TRUE(flags[0]);
    for (std::size_t i = 1; i < 9; ++i) {
        EXPECT_FALSE(flags[i]) << i;
    }
    EXPECT_EQ(PriceText(0), "Select");
    // The first entry is never compared, since card 0 is owned from the start and shows "Select".
    // Card 4 unlocks by video but still carries a price, 6000.
    const int prices[] = {0, 2000, 3000, 5000, 6000, 8000, 10000, 12000, 13000};
    for (int i = 1; i < 9; ++i) {
        EXPECT_EQ(PriceText(i), std::to_string(prices[i])) << i;
    }
    EXPECT_TRUE(Shown("SelectButton"));
}

TEST_F(UpgradeTest, BuyingTakesExactlyThePriceAndOneCoinShortChangesNothing) {
    struct Row {
        int coins;
        bool bought;
        int coinsAfter;
    };
    // The card costs 5000: the exact price leaves 0, 4999 is refused and left untouched, and 7000
    // leaves 2000.
    const Row rows[] = {{5000, true, 0}, {4999, false, 4999}, {7000, true, 2000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.coins);
        prefs().DeleteAll();
        // The total is also kept in a class-wide variable that outlives the settings, so both are
        // cleared for each row.
        StoreManager::totalCoins = 0;
        prefs().SetInt("totalCoins", row.coins);
        OpenUpgrades();
        Select(3);
        EXPECT_EQ(Upgrades().BuyPriceTxt->text, "5000");
        EXPECT_FALSE(Shown("SelectButton"));
        engine::LogCapture log;
        ASSERT_TRUE(Press("BuyButton"));
        // The payment is immediate, but the unlock that changes the label and plays the effect
        // runs in a later step.
        world.Step(0.02f);
        world.Step(0.02f);
        EXPECT_EQ(prefs().GetInt("totalCoins"), row.coinsAfter);
        EXPECT_EQ(Flags()[3], row.bought);
        EXPECT_EQ(log.Count("Not enough coins 1"), row.bought ? 0 : 1);
        EXPECT_EQ(PriceText(3), row.bought ? "Select" : "5000");
        EXPECT_EQ(Shown("SelectButton"), row.bought);
        EXPECT_EQ(Upgrades().unlockEffect->playCount, row.bought ? 1 : 0);
    }
}

TEST_F(UpgradeTest, ABoughtUpgradeIsOwnedAtOnceSoItIsPaidForOnce) {
    prefs().SetInt("totalCoins", 12000);
    OpenUpgrades();
    Select(3);
    // A double tap lands both presses before the unlock has run.
    ASSERT_TRUE(Press("BuyButton"));
    // The 12000 coins would cover two payments, so a second charge would show as 2000 left instead
    // of 7000. The first press already marks the card as owned, which makes this one do nothing.
    ASSERT_TRUE(Press("BuyButton"));
    EXPECT_EQ(prefs().GetInt("totalCoins"), 7000);
    EXPECT_TRUE(Flags()[3]) << "owned together with the payment, even if the scene goes now";
    Run(0.1f);
    EXPECT_EQ(prefs().GetInt("totalCoins"), 7000);
    EXPECT_EQ(PriceText(3), "Select");
    EXPECT_EQ(Upgrades().unlockEffect->playCount, 1);
}

TEST_F(UpgradeTest, BuyingAnOwnedUpgradeOrTheFirstDoesNothing) {
    prefs().SetInt("totalCoins", 100000);
    OpenUpgrades();
    Select(0);
    ASSERT_TRUE(Press("BuyButton"));
    Select(2);
    ASSERT_TRUE(Press("BuyButton"));
    Run(0.1f);
    // Only card 2 was paid for, 100000 - 3000 = 97000; the press on the first card, owned from the
    // start, took nothing.
    ASSERT_EQ(prefs().GetInt("totalCoins"), 97000);
    // Card 2 is still selected and is now owned, so this press must not charge another 3000.
    ASSERT_TRUE(Press("BuyButton"));
    Run(0.1f);
    EXPECT_EQ(prefs().GetInt("totalCoins"), 97000);
}

TEST_F(UpgradeTest, AVideoCardUnlocksOnSelectionWithoutCoins) {
    prefs().SetInt("totalCoins", 50);
    OpenUpgrades();
    // A marker text: if it is still there later, selecting the card did not write a price.
    Upgrades().BuyPriceTxt->SetText("before");
    // With 50 coins against a price of 6000, the unlock cannot have come from a purchase.
    Select(4);
    Run(0.1f);
    EXPECT_TRUE(Flags()[4]);
    EXPECT_EQ(prefs().GetInt("totalCoins"), 50);
    EXPECT_EQ(PriceText(4), "Select");
    EXPECT_FALSE(world.FindIncludingInactive("Card4")->FindChild("VideoBtn")->activeSelf());
    EXPECT_EQ(Upgrades().BuyPriceTxt->text, "before");
    EXPECT_EQ(Upgrades().unlockEffect->playCount, 1);
    // Selecting the first upgrade keeps the price label as it was.
    Select(0);
    EXPECT_EQ(Upgrades().BuyPriceTxt->text, "before");
    EXPECT_TRUE(world.FindIncludingInactive("Preview0")->activeSelf());
    EXPECT_FALSE(world.FindIncludingInactive("Preview4")->activeSelf());
}

TEST_F(UpgradeTest, FreeCoinsPayOneTwoThreeThousandThenTheButtonIsOff) {
    OpenUpgrades();
    // Running totals of 1000, 2000 and 3000. The label names the next reward, and it stays at 3000
    // after the last one.
    const int expectedTotal[] = {1000, 3000, 6000};
    const char* label[] = {"2000", "3000", "3000"};
    for (int press = 0; press < 3; ++press) {
        SCOPED_TRACE(press);
        ASSERT_TRUE(Press("FreeCoinsButton"));
        EXPECT_EQ(prefs().GetInt("totalCoins"), press == 0 ? 0 : expectedTotal[press - 1])
            << "paid 1.5 s later";
        // Just past the 1.5 s that the coins need to arrive.
        Run(1.6f);
        EXPECT_EQ(prefs().GetInt("totalCoins"), expectedTotal[press]);
        EXPECT_EQ(Upgrades().videoRewardCoinsTxt->text, label[press]);
    }
    // Press returns false for a button that cannot be clicked, so no fourth payment can start.
    EXPECT_FALSE(Press("FreeCoinsButton"));
    Run(2);
    EXPECT_EQ(prefs().GetInt("totalCoins"), 6000);
    // The flying coins are gone again.
    int coins = 0;
    // Hidden images are searched too, so a flying coin that was only switched off and not removed
    // would raise the count above 2.
    for (auto* image : world.FindObjectsOfType<engine::Image>(true)) {
        coins += image->object().name() == "CoinRef" ? 1 : 0;
    }
    EXPECT_EQ(coins, 2) << "only the two page templates remain";
}

TEST_F(UpgradeTest, QuickFreeCoinPressesStillPayOneTwoThreeThousandOnly) {
    OpenUpgrades();
    for (int press = 0; press < 3; ++press) {
        SCOPED_TRACE(press);
        ASSERT_TRUE(Press("FreeCoinsButton"));
        // Pressing every 0.2 s leaves all three payments under way together; each must keep its
        // own amount for the total to reach 6000.
        Run(0.2f);
    }
    EXPECT_FALSE(Press("FreeCoinsButton")) << "the third press turns the button off";
    Run(2);
    EXPECT_EQ(prefs().GetInt("totalCoins"), 6000);
    EXPECT_EQ(Upgrades().videoRewardCoinsTxt->text, "3000");
}

TEST_F(UpgradeTest, ClosingThePageBeforeTheFreeCoinsArriveStillPaysThem) {
    OpenUpgrades();
    ASSERT_TRUE(Press("FreeCoinsButton"));
    Run(0.5f);
    ASSERT_TRUE(Press("UpgradeBackButton"));
    // Closing after 0.5 s pays the waiting 1000 immediately, and the later check shows that the
    // delayed payment does not come on top.
    EXPECT_EQ(prefs().GetInt("totalCoins"), 1000);
    Run(2);
    EXPECT_EQ(prefs().GetInt("totalCoins"), 1000);
    EXPECT_EQ(Upgrades().reward, 2000);
}

TEST_F(UpgradeTest, ACorruptOwnedListStartsAgainFromTheDefault) {
    prefs().SetString(GameEnums::charactersBought, "not base64!");
    std::vector<bool> flags = UpgradeHandler::GetUnlockedFishes(world);
    ASSERT_EQ(flags.size(), 9u);
    EXPECT_TRUE(flags[0]);
    // The stored list now matches the returned one, so the default has replaced the unreadable
    // text in the settings as well.
    EXPECT_EQ(Flags(), flags);
}

TEST_F(UpgradeTest, UnlockAllWithoutThePageStillOwnsEverything) {
    // No scene is loaded, so this has to work from the settings alone, without a page instance.
    UpgradeHandler::UnlockAll(world);
    for (bool owned : Flags()) {
        EXPECT_TRUE(owned);
    }
}

TEST_F(UpgradeTest, UnlockPageShowsTheAvailablePictureClamped) {
    struct Row {
        int stored;
        int shown;
    };
    // The stored number is held to the nine pictures, 0 to 8: 12 shows the last one and -4 the
    // first.
    const Row rows[] = {{0, 0}, {3, 3}, {12, 8}, {-4, 0}};
    LoadLevel();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        prefs().SetInt(GameEnums::upgradesAvailable, row.stored);
        // The page picks up the stored number when it is shown, which is why each row closes it
        // again at the end.
        ui().Upgradeunlock_Page->SetActive(true);
        auto* page = world.FindObjectOfType<upgradeunlockui>();
        EXPECT_EQ(page->unlocked, row.shown);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(page->fishes[static_cast<std::size_t>(i)]->activeSelf(), i == row.shown) << i;
        }
        ASSERT_TRUE(Press("ClaimCloseButton"));
        EXPECT_FALSE(Shown("Upgradeunlock_Page"));
    }
}

TEST_F(UpgradeTest, BackReturnsToTheInGamePage) {
    OpenUpgrades();
    ASSERT_TRUE(Press("UpgradeBackButton"));
    EXPECT_FALSE(Shown("Upgrade_Page"));
    EXPECT_TRUE(Shown("InagmeUI_Page"));
}

}  // namespace
}  // namespace game::test
