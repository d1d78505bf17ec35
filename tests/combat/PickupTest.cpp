/*
 * Covers boxes from the pull toward the leader to the reward for gathering them. Gathering tests
 * call CollectBox directly, so no contact has to be simulated, and then compare the unit lists,
 * squad health, slot tiles and the count of boxes left on gm. Pull tests step the world instead
 * and watch the box's z shrink toward the leader. Several tests place one box more than they
 * gather, because taking the last one wins the level.
 */
#include "combat/CollectionBoxes.h"
#include "combat/MechineGun.h"
#include "tests/combat/CombatFixture.h"

namespace combat::test {
namespace {

using PickupTest = CombatFixture;

// One box tag with the squad health before and after gathering it, and the expected size of each
// of the three unit lists.
struct BonusCase {
    const char* tag;
    int healthBefore;
    int healthAfter;
    std::size_t spawn, gun, lader;
};

class BoxBonus : public CombatFixture, public ::testing::WithParamInterface<BonusCase> {};

TEST_P(BoxBonus, UnitAndHealthFollowTheBoxTag) {
    const BonusCase& c = GetParam();
    // The second box is never gathered; it keeps the count at 1 instead of 0, so the case ends
    // without a win.
    engine::SceneObject* level = Place({"box", {Box(c.tag, 0, 30), Box("EnemyBox", 0, 40)}, {}, {}});
    ASSERT_EQ(gm->collectbuleTils, 2);
    squad->currentHealth = c.healthBefore;
    leader->CollectBox(*level->Child(1));
    EXPECT_EQ(squad->currentHealth, c.healthAfter);
    EXPECT_EQ(leader->spwanPlayerDups.size(), c.spawn);
    EXPECT_EQ(leader->mechinegunDups.size(), c.gun);
    EXPECT_EQ(leader->laderPlayerDups.size(), c.lader);
    EXPECT_TRUE(leader->tiles[0]->activeSelf());
    EXPECT_FALSE(leaderObject->Child(1)->activeSelf());
    EXPECT_EQ(gm->collectbuleTils, 1);
}

// EnemyBox adds 10 health even at 100, giving 110. MechineGun adds 20 at 97, giving 117, but
// nothing at 100, which is why it appears twice. A box tagged Enemy adds neither unit nor health,
// yet still uses up a tile and counts as gathered.
INSTANTIATE_TEST_SUITE_P(
    Tags, BoxBonus,
    ::testing::Values(BonusCase{"EnemyBox", 100, 110, 1, 0, 0}, BonusCase{"MechineGun", 100, 100, 0, 1, 0},
                      BonusCase{"MechineGun", 97, 117, 0, 1, 0}, BonusCase{"LaderPlayer", 100, 100, 0, 0, 1},
                      BonusCase{"Enemy", 100, 100, 0, 0, 0}),
    [](const ::testing::TestParamInfo<BonusCase>& p) {
        // Test names must be unique, and the tag alone would clash for the two MechineGun cases:
        // these become MechineGun_AtHealth100 and MechineGun_AtHealth97.
        return std::string(p.param.tag) + "_AtHealth" + std::to_string(p.param.healthBefore);
    });

TEST_F(PickupTest, UnitsTakeTheirSlotWithTheKindsHeight) {
    engine::SceneObject* level =
        Place({"box", {Box("MechineGun", 0, 30), Box("LaderPlayer", 0, 40)}, {}, {}});
    leader->CollectBox(*level->Child(1));
    leader->CollectBox(*level->Child(2));
    // Slots are shared by all kinds and filled in order of pickup. The second unit is the first in
    // its own list but still stands in slot 1. Each kind then shifts its height from the slot:
    // -0.2 for the gun, +0.85 for the other.
    engine::Vec3 slot0 = leader->playerSpawanPostions[0]->transform().position();
    engine::Vec3 slot1 = leader->playerSpawanPostions[1]->transform().position();
    EXPECT_NEAR(leader->mechinegunDups[0]->transform().position().y, slot0.y - 0.2f, 1e-5);
    EXPECT_NEAR(leader->laderPlayerDups[0]->transform().position().y, slot1.y + 0.85f, 1e-5);
    EXPECT_EQ(leader->mechinegunDups[0]->parent(), leaderObject);
    EXPECT_EQ(MechineGun::mechineGunInstance.get(), leader->mechinegunDups[0]->GetComponent<MechineGun>());
}

TEST_F(PickupTest, TwoContactsInOneFrameGatherOnce) {
    engine::SceneObject* level = Place({"box", {Box("EnemyBox", 0, 30), Box("EnemyBox", 0, 40)}, {}, {}});
    leader->CollectBox(*level->Child(1));
    // No step runs between the two calls, so Child(1) is still the same box. The repeat must
    // change nothing: one unit, and one box taken off the count of 2.
    leader->CollectBox(*level->Child(1));
    EXPECT_EQ(leader->tempvalue, 1);
    EXPECT_EQ(leader->spwanPlayerDups.size(), 1u);
    EXPECT_EQ(gm->collectbuleTils, 1);
}

TEST_F(PickupTest, LastBoxWins) {
    // A tag without a unit is enough here, since the win depends on the box count reaching 0 and
    // not on what the box gives.
    engine::SceneObject* level = Place({"box", {Box("Enemy", 0, 30)}, {}, {}});
    engine::LogCapture log;
    leader->CollectBox(*level->Child(1));
    EXPECT_EQ(ui->result(), UiHandler::Result::Won);
    EXPECT_EQ(log.Count("tils collectedddddd.........."), 1);
    // The result is set by the pickup itself; the page is checked only after a second of steps.
    StepSeconds(1);
    EXPECT_TRUE(ui->Lcomplete_Page->activeSelf());
}

TEST_F(PickupTest, BoxWithLivingSoldierCannotBeGathered) {
    engine::SceneObject* level = Place({"box", {SoldierBox(0, 40)}, {}, {}});
    // A box still held by its soldier is refused outright: tempvalue stays 0 and the box remains
    // in the count.
    leader->CollectBox(*level->Child(1));
    EXPECT_EQ(leader->tempvalue, 0);
    EXPECT_EQ(gm->collectbuleTils, 1);
}

TEST_F(PickupTest, FifthPickupWithFourSlotsHidesThemAllAndAddsNothing) {
    // Cuts the slots down to four so that the fifth pickup is the first one without a free slot.
    while (leader->tiles.size() > 4) {
        leader->tiles.pop_back();
    }
    content::LevelLayout layout{"boxes", {}, {}, {}};
    // Six boxes for five pickups: the fifth adds no unit but still takes its box off the count,
    // leaving 6 - 5 = 1 and no win.
    for (int i = 0; i < 6; ++i) {
        layout.boxes.push_back(Box("EnemyBox", static_cast<float>(i * 2), 40));
    }
    engine::SceneObject* level = Place(layout);
    for (int i = 1; i <= 5; ++i) {
        leader->CollectBox(*level->Child(i));
    }
    EXPECT_EQ(leader->spwanPlayerDups.size(), 4u);
    for (const auto& tile : leader->tiles) {
        EXPECT_FALSE(tile->activeSelf());
    }
    EXPECT_EQ(gm->collectbuleTils, 1);
}

// One box in front of the leader: its tag, whether a soldier holds it, how far away it lies, and
// whether a single step should move it closer.
struct PullCase {
    const char* tag;
    bool soldierAlive;  // else the box is free and marked as freed by its soldier's death
    float distance;
    bool pulled;
};

class BoxPull : public CombatFixture, public ::testing::WithParamInterface<PullCase> {};

TEST_P(BoxPull, PullFollowsTagStateAndRange) {
    const PullCase& c = GetParam();
    content::BoxSpec spec = c.soldierAlive ? SoldierBox(0, c.distance) : Box(c.tag, 0, c.distance);
    // SoldierBox takes no tag, so the tag of the case is put on afterwards for both kinds of box.
    spec.tag = c.tag;
    engine::SceneObject* level = Place({"box", {spec}, {}, {}});
    auto* box = level->Child(1)->GetComponent<CollectionBoxes>();
    box->isbox = !c.soldierAlive;
    world.Step(kDt);
    EXPECT_EQ(box->transform().position().z < c.distance, c.pulled);
}

// The range includes its limit: 5.0 is pulled, 5.01 is not. An EnemyBox has to be free first,
// Enemy and LaderPlayer boxes are pulled even while held, and a MechineGun box stays put even when
// free and close.
INSTANTIATE_TEST_SUITE_P(
    Rules, BoxPull,
    ::testing::Values(PullCase{"EnemyBox", false, 5.0f, true}, PullCase{"EnemyBox", false, 5.01f, false},
                      PullCase{"EnemyBox", true, 1.0f, false}, PullCase{"Enemy", true, 4.0f, true},
                      PullCase{"LaderPlayer", true, 4.0f, true}, PullCase{"MechineGun", false, 3.0f, false}),
    // Named by the tag, the box's state and its distance in centimetres.
    [](const ::testing::TestParamInfo<PullCase>& p) {
        const PullCase& c = p.param;
        // Adding 0.5 rounds before the cast cuts off the fraction, so 5.01 becomes 501 and not 500
        // if the product lands just below. The result reads like EnemyBox_Free_501cm.
        return std::string(c.tag) + (c.soldierAlive ? "_Held_" : "_Free_") +
               std::to_string(static_cast<int>(c.distance * 100.0f + 0.5f)) + "cm";
    });

TEST_F(PickupTest, PullSpeedGrowsWithTheFrameRate) {
    // Measures how far a fresh box travels in half a second of steps of length dt. It starts at
    // 4.9, just inside the pull range.
    auto pulled = [&](float dt) {
        engine::SceneObject* level = Place({"box", {Box("Enemy", 0, 4.9f)}, {}, {}});
        engine::SceneObject* box = level->Child(1);
        float start = box->transform().position().z;
        // Rounded to whole steps: 15 at 1/30 and 30 at 1/60.
        for (int i = 0; i < static_cast<int>(0.5f / dt + 0.5f); ++i) {
            world.Step(dt);
        }
        float moved = start - box->transform().position().z;
        world.Destroy(level);
        // Lets the removal take effect, so the next run does not share the world with this box.
        world.Step(dt);
        return moved;
    };
    float at30 = pulled(1.0f / 30);
    float at60 = pulled(1.0f / 60);
    // The box moves equally far in each step whatever the step's length, so twice the steps in the
    // same time cover twice the distance. Scaling the pull by dt would bring this ratio to 1.
    EXPECT_NEAR(at60 / at30, 2.0f, 0.05f);
}

}  // namespace
}  // namespace combat::test
