/*
 * Checks the prize wheel in three layers: the angle and easing arithmetic alone, the wheel's scene
 * stepped frame by frame, and the wheel against a LocalBackend that draws the prize. A spin runs
 * to a negative final angle holding several whole turns, and its remainder after 360 tells which
 * piece lies under the pointer. It ends either with the popup, which ClaimReward closes, or, for a
 * piece worth nothing, with the turn button enabled again. TurnWheelTo turns to a given piece
 * without asking anyone, while TurnWheel needs the server's draw first. The controller also keeps
 * a shared instance, which has to be reset before a second wheel is made in one test.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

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
    // A round trip: the angle stored for a piece has to lead back to the same index once it is cut
    // to whole degrees.
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(GameController::PieceForAngle(static_cast<int32_t>(GameController::sectorsAngles[i])), i);
    }
    // Piece 6 lies a full turn round: with 5 turns it ends at -1800 - 360 = -2160, whose remainder
    // is 0. So 0 has to name it as well.
    EXPECT_EQ(GameController::PieceForAngle(0), 6);
    // Only exact sector angles count and the nearest one is not taken: -100 is close to piece 0 at
    // -90 and still gives -1, as does an angle with a positive sign.
    EXPECT_EQ(GameController::PieceForAngle(-100), -1);
    EXPECT_EQ(GameController::PieceForAngle(90), -1);
    struct Row {
        int32_t index, turns;
        float final, rest;
    };
    // The final angle is the whole turns plus the piece's own angle, both negative: piece 3 with 6
    // turns is -2160 - 225 = -2385.
    const Row rows[] = {{3, 6, -2385, -225}, {6, 5, -2160, 0}, {7, 7, -2565, -45}, {0, 5, -1890, -90}};
    for (const Row& r : rows) {
        const float final = GameController::FinalAngleFor(r.index, r.turns);
        EXPECT_FLOAT_EQ(final, r.final);
        // fmod keeps the sign of its first argument, so the rest stays negative or zero, as
        // PieceForAngle expects: -2385 leaves -225 and not 135.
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
    // Curve 0 is ahead of a straight line at the middle, 0.75 at 0.5, so it slows towards the end.
    // Curve 2 starts slowly: at 0.25 it matches 6t^5 - 15t^4 + 10t^3, about 0.1035. The row with t
    // at 1.2 expects 1, so a frame that oversteps the end does not carry the value past it.
    const Row rows[] = {{0, 0, 0}, {1, 0, 1},       {0.5f, 0, 0.75f},         {0, 1, 0},
                        {1, 2, 1}, {0.5f, 1, 0.5f}, {0.25f, 2, 0.103515625f}, {1.2f, 1, 1}};
    for (const Row& r : rows) {
        EXPECT_NEAR(GameController::Ease(r.t, r.curve), r.eased, 1e-6f) << r.t << " " << r.curve;
    }
}

// Holds the scene objects that the tests look at. MakeWheel overwrites these pointers, so after a
// second call they refer to the newer wheel only.
class WheelTest : public game::test::GameFixture {
  protected:
    // A wheel of `prizes` with its disc, pins, pointer and popup, created active.
    GameController* MakeWheel(const std::vector<std::pair<Reward, int32_t>>& prizes,
                              const std::vector<int32_t>& chances = {}) {
        // Fields are set before the components are created, as a scene builder does.
        engine::World::BuildScope scope(world);
        engine::SceneObject* panel = world.CreateObject("WheelPanel");
        disc = world.CreateObject("Disc", panel);
        // Kinematic, so the disc moves only as the code turns it and is not driven by forces.
        disc->AddComponent<engine::Rigidbody>()->SetKinematic(true);
        engine::SceneObject* pointer = world.CreateObject("Pointer", panel);
        pointer->transform().SetLocalPosition({0, 1, 0});
        pointer->AddComponent<engine::Animator>();
        auto* c = pointer->AddComponent<engine::CircleCollider2D>();
        // The pointer stands 1 above the panel's origin. With a pin's radius of 0.1, the two
        // circles overlap once their centres are less than 0.4 apart.
        c->radius = 0.3f;
        c->isTrigger = true;
        pointer->AddComponent<FortuneWheel::Stopper>();
        popup = world.CreateObject("Popup", panel);
        // Rest takes an active popup as the end of a spin, so it has to start hidden.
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
                // A piece without a given chance gets 0. The chances are rising thresholds and not
                // shares, so 10, 30, 60 gives the second piece the range from 11 to 30.
                f.rewardChance = i < chances.size() ? chances[i] : 0;
                g->PiecesOfWheel.push_back(f);
            }
            g->wheelParent = disc;
            // Builds the contents of one piece under the root it is handed. Each piece brings its
            // own pin, so the pins turn with the disc and pass the pointer.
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
                    // Triggers on both sides report the contact without pushing the bodies apart.
                    pc->isTrigger = true;
                }};
            g->popupPanel = popup;
            g->turnButton = turn;
            g->rewardTextHeader = header;
            g->confetiEffect = world.CreateObject("Confetti", panel)->AddComponent<engine::ParticleSystem>();
        }
        return g;
    }
    // Turns the wheel to `index` (as the server's draw does) and steps until it rests.
    void Spin(GameController* g, int32_t index) {
        // Rest returns at once while a popup is still open, so the prize of the spin before has to
        // be claimed before the next call.
        g->TurnWheelTo(index);
        Rest(g);
    }
    void Rest(GameController* g, const std::function<void()>& step = {}) {
        // Three phases keep it going: waiting for the draw, turning, and the gap between the stop
        // and either the popup or the enabled button. It gives up silently after 600 frames of
        // 0.02 s, which is 12 s, so callers check the outcome themselves.
        for (int i = 0;
             i < 600 && (g->drawing || g->isStarted || (!popup->activeSelf() && !turn->interactable)); ++i) {
            world.Step(0.02f);
            if (step) {
                step();
            }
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
    // A draw equal to the threshold still belongs to the piece: 10 gives piece 0 and 11 gives
    // piece 1.
    EXPECT_EQ(g->RewardIndexFor(10), 0);
    EXPECT_EQ(g->RewardIndexFor(11), 1);
    EXPECT_EQ(g->RewardIndexFor(99), 3);
    std::array<int, 8> wins{};
    for (int32_t r = 0; r < 100; ++r) {
        wins[static_cast<std::size_t>(g->RewardIndexFor(r))]++;
    }
    // The draws run from 0 to 99, so the first piece gets the 11 values 0 to 10 and the fourth
    // only the 39 from 61 to 99. The pieces with a threshold of 0 are not reached, since an
    // earlier piece takes every draw.
    EXPECT_EQ(wins, (std::array<int, 8>{11, 20, 30, 39, 0, 0, 0, 0}));

    // The first wheel still holds the shared slot; it is emptied so that the second one can take
    // it.
    GameController::instance.Reset();
    GameController* low = MakeWheel({{Reward::Money, 1}, {Reward::Money, 2}}, {10, 20});
    EXPECT_EQ(low->RewardIndexFor(50), 0);  // none qualifies: the previous choice, 0 at first
    // The order of these three calls matters: 15 moves the kept choice to 1, which the next draw
    // without a match then returns.
    EXPECT_EQ(low->RewardIndexFor(15), 1);
    EXPECT_EQ(low->RewardIndexFor(50), 1);
}

TEST_F(WheelTest, ASpinStopsOnThePieceChosenBeforeIt) {
    // Each amount is the index plus 1, so the number shown in the header identifies the piece.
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
    for (int spin = 0; spin < 40; ++spin) {
        // Steps of 3 around 8 pieces visit 0, 3, 6, 1, 4, 7, 2, 5 and repeat, so 40 spins land on
        // each piece five times and neighbouring spins differ.
        const int32_t index = (spin * 3) % 8;
        Spin(g, index);
        ASSERT_TRUE(popup->activeSelf());
        const float expected = std::fmod(g->finalAngle, 360.0f);
        // The next spin starts from the remainder, not from the full angle, so angles do not grow
        // from spin to spin.
        EXPECT_FLOAT_EQ(g->startAngle, expected);
        EXPECT_NEAR(g->wheelAngle, g->finalAngle, 0.01f);  // the last step sets t just under 1
        // At least five whole turns, as 5 times 360 is 1800.
        EXPECT_LE(g->finalAngle, -1800 + 0.0f);
        EXPECT_EQ(g->rewardIndex, index);
        // The pointer's header followed the pins and rests on the piece won.
        EXPECT_EQ(header->text, std::to_string(g->rewardIndex + 1));
        // Closes the popup and enables the button; without it the following Spin would stop
        // waiting before the wheel had moved.
        g->ClaimReward();
        EXPECT_FALSE(popup->activeSelf());
        EXPECT_TRUE(turn->interactable);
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
    g->TurnWheelTo(3);
    EXPECT_FALSE(turn->interactable);
    // Counts a fixed 256 frames, 5.12 s, instead of calling Rest, so the popup gets a few frames
    // more in which it could wrongly appear.
    for (int i = 0; i < 251 + 5; ++i) {
        world.Step(0.02f);
    }
    EXPECT_FALSE(popup->activeSelf());
    EXPECT_TRUE(turn->interactable);
}

TEST_F(WheelTest, TheServersTableKeepsEachCategorysLook) {
    GameController* g = MakeWheel({{Reward::Money, 10},
                                   {Reward::Gold, 250},
                                   {Reward::Life, 1},
                                   {Reward::Money, 5},
                                   {Reward::Gem1, 3},
                                   {Reward::Money, 50},
                                   {Reward::Energy, 2},
                                   {Reward::Gold, 9}});
    for (auto& piece : g->PiecesOfWheel) {
        // Writes the category's number into the red channel, so that after the table is applied
        // the colour tells which category's look a piece received.
        piece.backgroundColor = {static_cast<float>(piece.rewardCategory) / 10, 0, 0, 1};
    }
    wheelserver::Table table;
    table.weighted = true;
    // Each entry is category, amount and threshold. The categories stand in another order than in
    // the scene, so a look kept by position instead of by category would show: place 0 held Money
    // and now holds Gold.
    table.pieces = {{"Gold", 7, 10},   {"Money", 1, 20}, {"Money", 2, 30}, {"Diamond", 3, 40},
                    {"Energy", 4, 50}, {"Life", 5, 60},  {"Gem1", 6, 70},  {"Money", 8, 100}};
    g->ApplyTable(table);
    // "Diamond" is no category of this game: a piece that pays nothing.
    const Reward kWant[] = {Reward::Gold,   Reward::Money, Reward::Money, Reward::None,
                            Reward::Energy, Reward::Life,  Reward::Gem1,  Reward::Money};
    ASSERT_EQ(g->PiecesOfWheel.size(), 8u);
    EXPECT_TRUE(g->tableRead);
    EXPECT_TRUE(g->controlResultReward);
    for (std::size_t i = 0; i < 8; ++i) {
        const GameController::PieceFeatures& p = g->PiecesOfWheel[i];
        const Reward want = kWant[i];
        EXPECT_EQ(p.rewardCategory, want) << i;
        EXPECT_EQ(p.rewardAmount, table.pieces[i].amount) << i;
        EXPECT_EQ(p.rewardChance, table.pieces[i].chance) << i;
        // The pieces on the disc were built from the scene's table, so their texts have to be
        // renewed along with the data.
        const auto* shown = disc->Child(static_cast<int>(i))->GetComponent<FortuneWheel::PieceObject>();
        EXPECT_EQ(shown->rewardAmount->text, std::to_string(table.pieces[i].amount)) << i;
        if (p.rewardCategory != Reward::None) {  // the scene had a piece of that category: its colour
            EXPECT_FLOAT_EQ(p.backgroundColor.r, static_cast<float>(p.rewardCategory) / 10) << i;
        }
    }
}

TEST_F(WheelTest, WithoutTheServerTheWheelDoesNotTurn) {
    GameController* g = MakeWheel(std::vector<std::pair<Reward, int32_t>>(8, {Reward::Money, 5}));
    engine::LogCapture log;
    // Unlike TurnWheelTo, this needs a draw from the server. With none provided it has to give up
    // within the call and leave the button usable, as no frame is stepped before the checks.
    g->TurnWheel();
    EXPECT_FALSE(g->isStarted);
    EXPECT_TRUE(turn->interactable);
    EXPECT_EQ(log.Count("the wheel was not turned: the server is not reachable"), 1);
}

// Against the real backend: the wheel shows the server's table, turns to the piece the server drew,
// and only that piece's prize is paid, once.
TEST_F(WheelTest, TheWheelShowsTheServersTableAndPaysOnlyWhatTheServerDrew) {
    LocalBackend backend(world);
    // The sign-in comes before the wheel is made, so that the wheel's own requests find a player
    // signed in.
    const std::string player = backend.SignIn("device-wheel");
    engine::SceneObject* messages = world.CreateObject("Toast");
    auto* controller = messages->AddComponent<ToastUIController>();
    messages->AddComponent<Toast>()->ToastUIController = controller;

    // A scene table unlike the server's: what is shown once read is the server's.
    GameController* g = MakeWheel(std::vector<std::pair<Reward, int32_t>>(8, {Reward::Money, 250}));
    // The table arrives some frames after the wheel is created; until then the pieces still carry
    // the scene's values.
    ASSERT_TRUE(backend.StepUntil([&] { return g->tableRead; }));
    // The test asks for the table itself, so the wheel is compared with the server's answer and
    // not with its own reading of it.
    const nlohmann::json server = nlohmann::json::parse(backend.Call("getWheel"))["data"];
    ASSERT_EQ(g->PiecesOfWheel.size(), server["pieces"].size());
    for (std::size_t i = 0; i < g->PiecesOfWheel.size(); ++i) {
        const auto* piece = disc->Child(static_cast<int>(i))->GetComponent<FortuneWheel::PieceObject>();
        EXPECT_EQ(piece->rewardAmount->text, std::to_string(server["pieces"][i]["amount"].get<int>())) << i;
        EXPECT_EQ(g->PiecesOfWheel[i].rewardAmount, server["pieces"][i]["amount"]) << i;
        EXPECT_EQ(g->PiecesOfWheel[i].rewardChance, server["pieces"][i]["chance"]) << i;
        // Only Money or not is compared, because that decides below whether a claim goes to the
        // server.
        EXPECT_EQ(g->PiecesOfWheel[i].rewardCategory == Reward::Money,
                  server["pieces"][i]["category"] == "Money");
    }
    EXPECT_EQ(g->controlResultReward, server["weighted"]);

    // Nothing drawn, nothing paid: a claim the client makes up is refused.
    engine::LogCapture log;
    g->rewardIndex = 0;
    g->ClaimReward();
    // creditsAnswered counts refusals as well as payments, so the wait ends with this refusal and
    // lastCreditOk tells the two apart.
    ASSERT_TRUE(backend.StepUntil([&] { return g->creditsAnswered == 1; }));
    EXPECT_FALSE(g->lastCreditOk);
    EXPECT_EQ(log.Count("Your prize was not credited: no spin to claim: 1"), 1);
    EXPECT_EQ(backend.Sats(), 0);

    // Spins until a sats piece comes up (10 a day: the server's clock moves a day on when they run out).
    int64_t paid = 0;
    for (int spin = 0; spin < 40 && paid == 0; ++spin) {
        if (spin > 0 && spin % 10 == 0) {
            // Happens before spins 10, 20 and 30, so 40 spins stay within the limit over four
            // server days.
            backend.nowMs += 24LL * 3600 * 1000;
            backend.SignIn("device-wheel");
        }
        g->TurnWheel();
        // The draw comes over the network, so it is awaited through the backend; Rest with its
        // limited number of frames then has only the turning left.
        ASSERT_TRUE(backend.StepUntil([&] { return !g->drawing; }));  // the server's draw
        Rest(g);
        // Stops the test if nothing was drawn, before the index is used to reach into the pieces.
        ASSERT_GE(g->drawnIndex, 0);
        EXPECT_EQ(g->rewardIndex, g->drawnIndex);  // the wheel rests on the server's piece
        const GameController::PieceFeatures& won = g->PiecesOfWheel[static_cast<std::size_t>(g->rewardIndex)];
        if (!popup->activeSelf()) {
            continue;  // a piece worth nothing
        }
        // Taken before the claim, since earlier replies, the refusal above among them, are already
        // counted; each reply is then recognised by the count rising by one.
        const int answered = g->creditsAnswered;
        g->ClaimReward();
        if (won.rewardCategory != Reward::Money) {
            // Gives a reply time to arrive, so that an unchanged count means no credit was asked
            // for.
            backend.Settle();
            EXPECT_EQ(g->creditsAnswered, answered);  // confetti only
            continue;
        }
        ASSERT_TRUE(backend.StepUntil([&] { return g->creditsAnswered == answered + 1; }));
        EXPECT_TRUE(g->lastCreditOk);
        // Ends the loop: the popup opens only for a piece worth something, so this amount is above
        // zero. The balance was 0 before, so it has to equal this one prize.
        paid = won.rewardAmount;
        EXPECT_EQ(backend.Sats(), paid);
        // The same prize claimed again (the ad path claims at once too) is refused and told.
        g->ClaimReward();
        // The second claim is answered too, hence 2 more than before the first one.
        ASSERT_TRUE(backend.StepUntil([&] { return g->creditsAnswered == answered + 2; }));
        EXPECT_FALSE(g->lastCreditOk);
        EXPECT_EQ(log.Count("Your prize was not credited: the last spin's prize has been claimed: 1"), 1);
    }
    ASSERT_GT(paid, 0) << "no sats piece came up in 40 spins";
    // Checked again after the repeated claim: a second payment would have doubled the balance.
    EXPECT_EQ(backend.Sats(), paid);
    (void)player;
}

}  // namespace
}  // namespace rewards::test
