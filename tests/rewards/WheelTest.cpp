#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "engine/Log.h"
#include "engine/Physics.h"
#include "rewards/FortuneWheel/GameController.h"
#include "rewards/FortuneWheel/PieceObject.h"
#include "rewards/FortuneWheel/Stopper.h"
#include "rewards/Toast.h"
#include "rewards/ToastUIController.h"
#include "tests/core/GameFixture.h"
#include "tests/rewards/LocalBackend.h"

namespace rewards::test {
namespace {

using FortuneWheel::GameController;
using Reward = GameController::RewardEnum;

TEST(WheelAngleTest, EachSectorAngleBringsItsPieceUnderThePointer) {
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(GameController::PieceForAngle(static_cast<int32_t>(GameController::sectorsAngles[i])), i);
    }
    EXPECT_EQ(GameController::PieceForAngle(0), 6);
    EXPECT_EQ(GameController::PieceForAngle(-100), -1);
    EXPECT_EQ(GameController::PieceForAngle(90), -1);
    struct Row {
        int32_t index, turns;
        float final, rest;
    };
    const Row rows[] = {{3, 6, -2385, -225}, {6, 5, -2160, 0}, {7, 7, -2565, -45}, {0, 5, -1890, -90}};
    for (const Row& r : rows) {
        const float final = GameController::FinalAngleFor(r.index, r.turns);
        EXPECT_FLOAT_EQ(final, r.final);
        const float rest = std::fmod(final, 360.0f);
        EXPECT_FLOAT_EQ(rest, r.rest);
        EXPECT_EQ(GameController::PieceForAngle(static_cast<int32_t>(rest)), r.index);
    }
}

TEST(WheelAngleTest, EasingsRunFromStartToEnd) {
    struct Row {
        float t;
        int32_t curve;
        float eased;
    };
    const Row rows[] = {{0, 0, 0}, {1, 0, 1},       {0.5f, 0, 0.75f},         {0, 1, 0},
                        {1, 2, 1}, {0.5f, 1, 0.5f}, {0.25f, 2, 0.103515625f}, {1.2f, 1, 1}};
    for (const Row& r : rows) {
        EXPECT_NEAR(GameController::Ease(r.t, r.curve), r.eased, 1e-6f) << r.t << " " << r.curve;
    }
}

class WheelTest : public game::test::GameFixture {
  protected:
    // A wheel of `prizes` with its disc, pins, pointer and popup, created active.
    GameController* MakeWheel(const std::vector<std::pair<Reward, int32_t>>& prizes,
                              const std::vector<int32_t>& chances = {}) {
        // Fields are set before the components are created, as a scene builder does.
        engine::World::BuildScope scope(world);
        engine::SceneObject* panel = world.CreateObject("WheelPanel");
        disc = world.CreateObject("Disc", panel);
        disc->AddComponent<engine::Rigidbody>()->SetKinematic(true);
        engine::SceneObject* pointer = world.CreateObject("Pointer", panel);
        pointer->transform().SetLocalPosition({0, 1, 0});
        pointer->AddComponent<engine::Animator>();
        auto* c = pointer->AddComponent<engine::CircleCollider2D>();
        c->radius = 0.3f;
        c->isTrigger = true;
        pointer->AddComponent<FortuneWheel::Stopper>();
        popup = world.CreateObject("Popup", panel);
        popup->SetActive(false);
        header = world.CreateObject("Header", panel)->AddComponent<engine::Text>();
        turn = world.CreateObject("Turn", panel)->AddComponent<engine::Button>();
        GameController* g = nullptr;
        {
            g = panel->AddComponent<GameController>();
            for (std::size_t i = 0; i < prizes.size(); ++i) {
                GameController::PieceFeatures f;
                f.rewardCategory = prizes[i].first;
                f.rewardAmount = prizes[i].second;
                f.rewardChance = i < chances.size() ? chances[i] : 0;
                g->PiecesOfWheel.push_back(f);
            }
            g->wheelParent = disc;
            g->pieceTemplate = {
                "Piece", [](engine::SceneObject& root) {
                    auto* p = root.AddComponent<FortuneWheel::PieceObject>();
                    p->rewardAmount =
                        root.world().CreateObject("Amount", &root)->AddComponent<engine::Text>();
                    engine::SceneObject* pin = root.world().CreateObject("Pin", &root);
                    pin->SetTag("PinPoint");
                    pin->transform().SetLocalPosition({-1, 0, 0});
                    auto* pc = pin->AddComponent<engine::CircleCollider2D>();
                    pc->radius = 0.1f;
                    pc->isTrigger = true;
                }};
            g->popupPanel = popup;
            g->turnButton = turn;
            g->rewardTextHeader = header;
            g->confetiEffect = world.CreateObject("Confetti", panel)->AddComponent<engine::ParticleSystem>();
        }
        return g;
    }
    void Spin(GameController* g) {
        g->TurnWheel();
        for (int i = 0; i < 400 && (g->isStarted || (!popup->activeSelf() && !turn->interactable)); ++i) {
            world.Step(0.02f);
        }
    }
    engine::SceneObject* disc = nullptr;
    engine::SceneObject* popup = nullptr;
    engine::Text* header = nullptr;
    engine::Button* turn = nullptr;
};

TEST_F(WheelTest, TheWeightedChoiceTakesTheFirstPieceWhoseThresholdReachesTheDraw) {
    GameController* g = MakeWheel({{Reward::Money, 1},
                                   {Reward::Money, 2},
                                   {Reward::Money, 3},
                                   {Reward::Money, 4},
                                   {Reward::Gold, 5},
                                   {Reward::Gold, 6},
                                   {Reward::Gold, 7},
                                   {Reward::Gold, 8}},
                                  {10, 30, 60, 100, 0, 0, 0, 0});
    EXPECT_EQ(g->RewardIndexFor(10), 0);
    EXPECT_EQ(g->RewardIndexFor(11), 1);
    EXPECT_EQ(g->RewardIndexFor(99), 3);
    std::array<int, 8> wins{};
    for (int32_t r = 0; r < 100; ++r) {
        wins[static_cast<std::size_t>(g->RewardIndexFor(r))]++;
    }
    EXPECT_EQ(wins, (std::array<int, 8>{11, 20, 30, 39, 0, 0, 0, 0}));

    GameController::instance.Reset();
    GameController* low = MakeWheel({{Reward::Money, 1}, {Reward::Money, 2}}, {10, 20});
    EXPECT_EQ(low->RewardIndexFor(50), 0);  // none qualifies: the previous choice, 0 at first
    EXPECT_EQ(low->RewardIndexFor(15), 1);
    EXPECT_EQ(low->RewardIndexFor(50), 1);
}

TEST_F(WheelTest, ASpinStopsOnThePieceChosenBeforeIt) {
    GameController* g = MakeWheel({{Reward::Gold, 1},
                                   {Reward::Gold, 2},
                                   {Reward::Gold, 3},
                                   {Reward::Gold, 4},
                                   {Reward::Gold, 5},
                                   {Reward::Gold, 6},
                                   {Reward::Gold, 7},
                                   {Reward::Gold, 8}});
    ASSERT_EQ(disc->childCount(), 8);
    EXPECT_EQ(disc->Child(2)->name(), "Piece 3");
    std::array<int, 8> wins{};
    for (int spin = 0; spin < 40; ++spin) {
        Spin(g);
        ASSERT_TRUE(popup->activeSelf());
        const float expected = std::fmod(g->finalAngle, 360.0f);
        EXPECT_FLOAT_EQ(g->startAngle, expected);
        EXPECT_NEAR(g->wheelAngle, g->finalAngle, 0.01f);  // the last step sets t just under 1
        EXPECT_LE(g->finalAngle, -1800 + 0.0f);
        EXPECT_EQ(g->rewardIndex, GameController::PieceForAngle(static_cast<int32_t>(expected)));
        // The pointer's header followed the pins and rests on the piece won.
        EXPECT_EQ(header->text, std::to_string(g->rewardIndex + 1));
        wins[static_cast<std::size_t>(g->rewardIndex)]++;
        g->ClaimReward();
        EXPECT_FALSE(popup->activeSelf());
        EXPECT_TRUE(turn->interactable);
    }
    for (int w : wins) {
        EXPECT_GT(w, 0);  // uniform: every piece comes up in 40 spins (seeded)
    }
}

TEST_F(WheelTest, APieceWorthNothingShowsNoPopup) {
    GameController* g = MakeWheel({{Reward::Money, 0},
                                   {Reward::Money, 0},
                                   {Reward::Money, 0},
                                   {Reward::Money, 0},
                                   {Reward::Money, 0},
                                   {Reward::Money, 0},
                                   {Reward::Money, 0},
                                   {Reward::Money, 0}});
    g->TurnWheel();
    EXPECT_FALSE(turn->interactable);
    for (int i = 0; i < 251 + 5; ++i) {
        world.Step(0.02f);
    }
    EXPECT_FALSE(popup->activeSelf());
    EXPECT_TRUE(turn->interactable);
}

TEST_F(WheelTest, AMoneyPrizeIsCreditedOnceAndARefusalIsToldToThePlayer) {
    LocalBackend backend(world);
    backend.SignIn("device-wheel");
    engine::SceneObject* messages = world.CreateObject("Toast");
    auto* controller = messages->AddComponent<ToastUIController>();
    messages->AddComponent<Toast>()->ToastUIController = controller;

    GameController* g = MakeWheel({{Reward::Money, 50}, {Reward::Gold, 100}, {Reward::Money, 60}});
    engine::LogCapture log;
    g->rewardIndex = 0;
    g->ClaimReward();
    ASSERT_TRUE(backend.StepUntil([&] { return g->creditsAnswered == 1; }));
    EXPECT_TRUE(g->lastCreditOk);
    EXPECT_EQ(backend.Sats(), 50);

    g->rewardIndex = 1;  // gold: confetti only
    g->ClaimReward();
    backend.Settle();
    EXPECT_EQ(g->creditsAnswered, 1);
    EXPECT_EQ(g->confetiEffect->playCount, 2);
    EXPECT_EQ(backend.Sats(), 50);

    g->rewardIndex = 2;  // above the server's limit
    g->ClaimReward();
    ASSERT_TRUE(backend.StepUntil([&] { return g->creditsAnswered == 2; }));
    EXPECT_FALSE(g->lastCreditOk);
    EXPECT_EQ(log.Count("Your prize was not credited: a wheel prize is 1 to 50 sats: 1"), 1);
    EXPECT_EQ(backend.Sats(), 50);
}

}  // namespace
}  // namespace rewards::test
