/*
 * Tests that a held subtree gets no frame or physics calls, does not move and keeps its timers
 * where they were, while objects outside it run on. Ticker counts the calls that reach it and
 * notes when its two timers fire, so a held one can be compared with a free one. RunFor turns
 * seconds into steps of kDt. Further tests cover nested holds and a held root that is destroyed.
 */
#include <gtest/gtest.h>

#include "engine/Physics.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "tests/engine/Probe.h"

namespace engine::test {
namespace {

constexpr float kDt = 0.02f;

// Counts its frame and physics calls, and when its delayed call and its routine's wait come due.
class Ticker : public Component {
  public:
    Ticker() {
        RegisterInvokable("Ring", [this] { rangAt = world().time().time; });
    }
    void OnFirstFrame() override {
        Invoke("Ring", 1.0f);
        StartRoutine(Wait());
    }
    void OnFrame() override { ++frames; }
    void OnPhysicsStep() override { ++steps; }
    Routine Wait() {
        co_await WaitSeconds(1.0f);
        wokeAt = world().time().time;
    }
    int frames = 0;
    int steps = 0;
    // Negative means not fired yet: world time does not go below zero here, so the tests read < 0
    // as still waiting.
    double rangAt = -1;
    double wokeAt = -1;
};

void RunFor(World& world, float seconds) {
    // Adding 0.5 before the cast rounds to the nearest whole step: 0.5 s / 0.02 is 25 steps even
    // if the float quotient falls just short of 25.
    for (int i = 0; i < static_cast<int>(seconds / kDt + 0.5f); ++i) {
        world.Step(kDt);
    }
}

TEST(Hold, AHeldSubtreeSitsOutWhileTheRestRunsOnAndItsTimersKeepWhatWasLeft) {
    World world;
    SceneObject* level = world.CreateObject("level");
    SceneObject* unit = world.CreateObject("unit", level);
    auto* held = unit->AddComponent<Ticker>();
    auto* body = unit->AddComponent<Rigidbody>();
    unit->AddComponent<SphereCollider>();
    body->velocity = {0, 0, 5};
    body->useGravity = false;
    auto* page = world.CreateObject("page")->AddComponent<Ticker>();
    Tweens::Of(world).MoveLocal(*unit, {10, 0, 0}, 2.0f).SetEase(Ease::Linear);
    // The first step runs OnFirstFrame, which starts the one-second timers; the next 25 steps then
    // use up about half of them.
    world.Step(kDt);
    RunFor(world, 0.5f);

    world.Hold(*level);
    EXPECT_TRUE(world.IsHeld(*unit));
    EXPECT_FALSE(world.IsHeld(page->object()));
    const int frames = held->frames, steps = held->steps;
    const Vec3 at = unit->transform().position();
    // Ten seconds is 500 steps, far beyond the timers, so one that kept running under the hold
    // would fire here.
    RunFor(world, 10);
    EXPECT_EQ(held->frames, frames);
    EXPECT_EQ(held->steps, steps);
    EXPECT_EQ(unit->transform().position(), at);
    EXPECT_LT(held->rangAt, 0);
    EXPECT_LT(held->wokeAt, 0);
    // Outside the held subtree the frame goes on, timers included.
    EXPECT_GT(page->frames, frames + 400);
    EXPECT_GT(page->rangAt, 0);
    EXPECT_GT(page->wokeAt, 0);

    const double releasedAt = world.time().time;
    world.Release(*level);
    RunFor(world, 1.0f);
    EXPECT_GT(held->frames, frames);
    EXPECT_NE(unit->transform().position(), at);
    // Half a second of the one-second timers was left when the hold began.
    EXPECT_NEAR(held->rangAt, releasedAt + 0.5, 0.05);
    EXPECT_NEAR(held->wokeAt, releasedAt + 0.5, 0.05);
}

TEST(Hold, HoldsCountAndAFirstFrameWaitsForTheRelease) {
    World world;
    SceneObject* level = world.CreateObject("level");
    world.Hold(*level);
    // Held twice, so the first Release below must change nothing for the subtree.
    world.Hold(*level);
    CallLog log;
    world.CreateObject("late", level)->AddComponent<Probe>(log, "late");
    RunFor(world, 0.1f);
    EXPECT_EQ(log.Count("late.first"), 0);
    world.Release(*level);
    RunFor(world, 0.1f);
    EXPECT_EQ(log.Count("late.first"), 0);
    world.Release(*level);
    EXPECT_FALSE(world.anyHeld());
    world.Step(kDt);
    EXPECT_EQ(log.Count("late.first"), 1);
    EXPECT_EQ(log.Count("late.frame"), 1);
}

TEST(Hold, ADestroyedHeldRootLeavesNothingHeld) {
    World world;
    SceneObject* level = world.CreateObject("level");
    world.Hold(*level);
    world.Destroy(level);
    // No Release is called: the hold has to go together with its root when the step completes the
    // destruction.
    world.Step(kDt);
    EXPECT_FALSE(world.anyHeld());
}

}  // namespace
}  // namespace engine::test
