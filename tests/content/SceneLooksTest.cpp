// The level scene's looks: the leader wears the selected upgrade only while it is owned, the too-few-
// coins notice reaches the level's message strip, which hides itself again, and the squad badge and
// progress bar read the level.

#include <gtest/gtest.h>

#include "content/Scenes.h"
#include "content/UpgradeLooks.h"
#include "core/GameEnums.h"
#include "core/StoreManager.h"
#include "engine/Camera.h"
#include "engine/Effects.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "platform/Prefs.h"
#include "screens/Notice.h"
#include "screens/UpgradeHandler.h"
#include "tests/core/GameFixture.h"

namespace content::test {
namespace {

class SceneLooks : public game::test::GameFixture {
  protected:
    SceneLooks() { RegisterScenes(world); }
    ~SceneLooks() override { Notice::Connect({}); }
    void LoadLevel() {
        ASSERT_TRUE(world.LoadSceneNow("GamePlay"));
        world.Step(0.02f);
    }
    void Own(const std::vector<int>& looks) {
        std::vector<bool> flags(9, false);
        flags[0] = true;
        for (int i : looks) {
            flags[static_cast<std::size_t>(i)] = true;
        }
        platform::SetBoolArray(prefs(), GameEnums::charactersBought, flags);
    }
    const engine::Renderer& LeaderModel() {
        return *world.FindWithTag("Player")->FindChild("Model")->GetComponent<engine::Renderer>();
    }
    bool Press(const std::string& name) {
        engine::SceneObject* o = world.Find(name);
        engine::Button* b = o ? o->GetComponent<engine::Button>() : nullptr;
        return b && b->Click();
    }
};

TEST_F(SceneLooks, LeaderWearsTheSelectedLookOnlyWhileItIsOwned) {
    struct Row {
        const char* name;
        std::vector<int> owned;
        int stored;
        std::string model;
    };
    const Row rows[] = {
        {"nothing stored", {}, -1, "leader"},
        {"owned", {5}, 5, "leader+cape"},
        {"stored but not owned", {3}, 5, "leader"},
        {"out of range", {5}, 40, "leader"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        prefs().DeleteAll();
        Own(row.owned);
        if (row.stored >= 0) {
            prefs().SetInt(kSelectedLookKey, row.stored);
        }
        LoadLevel();
        EXPECT_EQ(LeaderModel().model, row.model);
        const int worn = row.model == "leader" ? 0 : row.stored;
        EXPECT_EQ(LeaderModel().material.color.r, UpgradeLooks()[static_cast<std::size_t>(worn)].colour.r);
    }
}

TEST_F(SceneLooks, SelectDressesTheLeaderAtOnceAndOnlyInAnOwnedLook) {
    Own({8});
    LoadLevel();
    ASSERT_TRUE(Press("UpgradeButton"));
    world.Step(0.02f);
    ASSERT_TRUE(Press("Card2"));  // not owned: no select button, and the stored choice stays
    SelectLook(world, 2);
    EXPECT_EQ(prefs().GetInt(kSelectedLookKey, -1), -1);
    ASSERT_TRUE(Press("Card8"));
    world.Step(0.02f);
    ASSERT_TRUE(Press("SelectButton"));
    world.Step(0.02f);
    EXPECT_EQ(prefs().GetInt(kSelectedLookKey, -1), 8);
    EXPECT_EQ(LeaderModel().model, "leader+crown");
    // Looks only: the fight is the one the squad had.
    EXPECT_EQ(UpgradeHandler::selectUpgrade, 8);
}

TEST_F(SceneLooks, BuyWithTooFewCoinsShowsAShortMessageInTheLevel) {
    LoadLevel();
    ASSERT_TRUE(Press("UpgradeButton"));
    world.Step(0.02f);
    ASSERT_TRUE(Press("Card3"));
    engine::SceneObject* strip = world.FindIncludingInactive("ToastStrip");
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->activeInHierarchy());
    ASSERT_TRUE(Press("BuyButton"));
    world.Step(0.02f);
    EXPECT_TRUE(strip->activeInHierarchy());
    EXPECT_EQ(strip->GetComponentInChildren<engine::Text>()->text, "Not enough coins");
    EXPECT_EQ(StoreManager::GetCoins(world), 0);
    Run(1.5f);
    EXPECT_TRUE(strip->activeInHierarchy()) << "still readable";
    Run(1.0f);
    EXPECT_FALSE(strip->activeInHierarchy()) << "gone after two seconds";
}

TEST_F(SceneLooks, BadgeCountsTheSquadAndTheBarTheLevelLeft) {
    LoadLevel();
    Run(0.5f);
    engine::Text* badge = world.Find("SquadBadge")->GetComponent<engine::Text>();
    EXPECT_EQ(badge->text, "x1");
    const engine::Text* left = world.Find("ProgressText")->GetComponent<engine::Text>();
    EXPECT_EQ(left->text.rfind("ENEMIES ", 0), 0u) << left->text;
    EXPECT_NE(left->text.find("BOXES "), std::string::npos) << left->text;
    EXPECT_FLOAT_EQ(world.Find("ProgressFill")->GetComponent<engine::Image>()->fillAmount, 0)
        << "nothing dealt with yet";
}

// The in-game page shows one level label, and its counters sit in the top band, above where the
// camera draws the far end of the course and the enemies' bars there.
TEST_F(SceneLooks, OneLevelLabelAndTheCountersClearOfTheCourse) {
    LoadLevel();
    Run(0.5f);
    int shown = 0;
    for (const engine::Text* t : world.FindObjectsOfType<engine::Text>()) {
        const bool levelLabel = t->text.rfind("LEVEL ", 0) == 0 || t->text.rfind("Level: ", 0) == 0;
        shown += levelLabel && t->isActiveAndEnabled() ? 1 : 0;
    }
    EXPECT_EQ(shown, 1);
    const engine::Camera* camera = engine::Camera::Main(world);
    ASSERT_NE(camera, nullptr);
    // An enemy's bar (2.2 above the ground) at the far end of sight, as a share of the screen's height.
    const engine::Vec3 far =
        camera->WorldToScreenPoint(camera->transform().position() + engine::Vec3{0, -10, 200});
    const float horizon = 1 - far.y / camera->pixelHeight;
    const engine::Text* counters = world.Find("ProgressText")->GetComponent<engine::Text>();
    EXPECT_LT(counters->rect.y + counters->rect.height, horizon);
}

}  // namespace
}  // namespace content::test
