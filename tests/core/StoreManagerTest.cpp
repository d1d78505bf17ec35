/*
 * Checks the coin balance behind StoreManager and the event that announces its changes. The
 * balance lives in two places, the "totalCoins" setting and a copy in memory. Tests write the
 * setting directly, behind StoreManager's back, to show which of the two an operation starts from.
 * The last test follows the event to the label that displays the balance.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/CoinsStatus.h"
#include "core/StoreManager.h"
#include "engine/Log.h"
#include "tests/core/GameFixture.h"

namespace game::test {
namespace {

using StoreManagerTest = GameFixture;

TEST_F(StoreManagerTest, AddAndDeductClampAndRaise) {
    struct Row {
        int32_t start;
        int32_t add;
        int32_t expected;
    };
    // Results are held between 0 and the int32 maximum: 30 - 50 gives 0, not -20, and a sum past
    // the top stops there instead of wrapping.
    const Row rows[] = {
        {30, -50, 0},
        {0, 639, 639},
        {std::numeric_limits<int32_t>::max() - 5, 100, std::numeric_limits<int32_t>::max()},
        {100, -100, 0},
    };
    for (const Row& row : rows) {
        prefs().SetInt("totalCoins", row.start);
        int raised = 0;
        int id = StoreManager::coinsUpdatedEvent.Add([&] { ++raised; });
        engine::LogCapture capture;
        StoreManager::AddCoins(world, row.add, false);
        EXPECT_EQ(prefs().GetInt("totalCoins"), row.expected) << row.start << " + " << row.add;
        EXPECT_EQ(StoreManager::GetCoins(world), row.expected);
        EXPECT_EQ(raised, 1);
        EXPECT_EQ(capture.Count("-->> AddCoins " + std::to_string(row.add)), 1);
        // The handler refers to raised, which ends with this pass of the loop, so it must not stay
        // subscribed.
        StoreManager::coinsUpdatedEvent.RemoveById(id);
    }
}

TEST_F(StoreManagerTest, AddRereadsTheStoreButDeductDoesNot) {
    prefs().SetInt("totalCoins", 250);
    EXPECT_EQ(StoreManager::GetCoins(world), 250);
    StoreManager::DeductCoins(world, 100);
    EXPECT_EQ(prefs().GetInt("totalCoins"), 150);

    prefs().SetInt("totalCoins", 1000);  // another writer
    StoreManager::AddCoins(world, 1, false);
    EXPECT_EQ(prefs().GetInt("totalCoins"), 1001);

    prefs().SetInt("totalCoins", 5000);
    // The copy in memory is still 1001 from the add above, so the result is 1001 - 1 = 1000, and
    // the 5000 in the store is overwritten.
    StoreManager::DeductCoins(world, 1);
    EXPECT_EQ(prefs().GetInt("totalCoins"), 1000) << "deduct works from the in-memory copy";
    EXPECT_EQ(prefs().GetInt("TotalCoins", -1), -1) << "the other key is untouched";
}

TEST_F(StoreManagerTest, CoinsStatusShowsBalanceAndFollowsEvents) {
    engine::SceneObject* o = world.CreateObject("coins");
    auto* text = world.CreateObject("label", o)->AddComponent<engine::Text>();
    auto* status = o->AddComponent<CoinsStatus>();
    // The label is filled as soon as the component is added, without a world step.
    EXPECT_EQ(text->text, "+0");
    StoreManager::AddCoins(world, 40, false);
    EXPECT_EQ(text->text, "+40");

    // Enabled twice without Disable: two subscriptions, the same text.
    status->SetEnabled(false);
    // The first subscription is still in place after SetEnabled(false), so enabling again brings
    // the count to 2.
    status->SetEnabled(true);
    EXPECT_EQ(StoreManager::coinsUpdatedEvent.SubscriberCount(), 2);
    StoreManager::AddCoins(world, 2, false);
    EXPECT_EQ(text->text, "+42");
    // Called once for each of the two subscriptions.
    status->Disable();
    status->Disable();
    EXPECT_EQ(StoreManager::coinsUpdatedEvent.SubscriberCount(), 0);
}

}  // namespace
}  // namespace game::test
