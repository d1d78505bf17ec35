/*
 * Checks the easing curves and the tweens that move, scale, fade and fill things over time. A
 * tween is started through the Tweens of a World, set up by chained calls, and then carried
 * forward by world.Step, which Frames calls with a fixed time step so that expected values can be
 * worked out by hand. Much of the rest is about endings: loops, kills, scene loads, and targets or
 * callback owners that are destroyed while a tween still runs.
 */
#include <gtest/gtest.h>

#include "engine/SceneObject.h"
#include "engine/Tween.h"
#include "engine/Widgets.h"
#include "engine/World.h"

namespace engine {
namespace {

// Ten frames make one second, so frame counts below read as tenths of a second.
constexpr float kFrame = 0.1f;

void Frames(World& world, int n, float dt = kFrame) {
    for (int i = 0; i < n; ++i) {
        world.Step(dt);
    }
}

// Does nothing itself; it gives callbacks and value tweens a component whose lifetime a test can
// end.
struct Owner : Component {};

TEST(EaseTest, EveryEaseStartsAtZeroAndEndsAtOne) {
    // Covers the values from 0 up to Spring, so an ease declared after Spring would go untested
    // until this bound is moved.
    for (int e = 0; e <= static_cast<int>(Ease::Spring); ++e) {
        const auto ease = static_cast<Ease>(e);
        EXPECT_NEAR(Evaluate(ease, 0), 0, 1e-4f) << e;
        EXPECT_NEAR(Evaluate(ease, 1), 1, 1e-4f) << e;
    }
}

TEST(EaseTest, ShapesOfTheEasesThePagesUse) {
    struct Case {
        Ease ease;
        float t;
        float lo, hi;
    };
    // Each result must lie between lo and hi. InOutCubic at 0.25, for example, is 4 * 0.25^3 =
    // 0.0625, inside 0.05 to 0.07.
    const Case cases[] = {
        {Ease::Linear, 0.25f, 0.2499f, 0.2501f},
        {Ease::InBack, 0.2f, -0.2f, -0.01f},  // pulls back first
        {Ease::OutBack, 0.8f, 1.01f, 1.2f},   // overshoots the end
        {Ease::InOutCubic, 0.5f, 0.4999f, 0.5001f},
        {Ease::InOutCubic, 0.25f, 0.05f, 0.07f},
        {Ease::InBounce, 0.5f, 0.2f, 0.3f},
        {Ease::Spring, 0.6f, 1.0001f, 1.5f},  // overshoots, then settles
    };
    for (const Case& c : cases) {
        const float v = Evaluate(c.ease, c.t);
        EXPECT_GE(v, c.lo) << static_cast<int>(c.ease);
        EXPECT_LE(v, c.hi) << static_cast<int>(c.ease);
    }
}

class TweenTest : public ::testing::Test {
  protected:
    World world;
    SceneObject* obj = world.CreateObject("obj");
    Tweens& tweens = Tweens::Of(world);
};

TEST_F(TweenTest, OfReturnsTheSameTweensForAWorld) {
    EXPECT_EQ(&Tweens::Of(world), &tweens);
}

TEST_F(TweenTest, MoveLocalReachesTheTargetAfterItsDurationAndDelay) {
    tweens.MoveLocal(*obj, {10, 0, 0}, 1.0f).SetEase(Ease::Linear).SetDelay(0.5f);
    Frames(world, 5);  // the delay
    EXPECT_NEAR(obj->transform().localPosition().x, 0, 1e-3f);
    Frames(world, 5);
    EXPECT_NEAR(obj->transform().localPosition().x, 5, 1e-3f);
    // This makes 16 frames, one more than the 1.5 s of delay and duration, so rounding in the
    // summed frame times cannot leave the tween just short.
    Frames(world, 6);
    EXPECT_FLOAT_EQ(obj->transform().localPosition().x, 10);
    EXPECT_EQ(tweens.activeCount(), 0);
}

TEST_F(TweenTest, StartValueIsReadWhenTheDelayEnds) {
    tweens.MoveLocal(*obj, {10, 0, 0}, 1.0f).SetEase(Ease::Linear).SetDelay(0.5f);
    obj->transform().SetLocalPosition({4, 0, 0});  // moved while the tween waits
    Frames(world, 10);
    // Halfway from 4 to 10. A start value read when the tween was created would have been 0 and
    // given 5.
    EXPECT_NEAR(obj->transform().localPosition().x, 7, 1e-3f);
}

TEST_F(TweenTest, FromPutsTheTargetThereAtOnce) {
    obj->transform().SetLocalPosition({0, 0, 0});
    // The target is where the object already stands, so the movement comes entirely from the From
    // value, which has to be written before the first frame.
    tweens.MoveLocal(*obj, {0, 0, 0}, 0.4f).From(Vec3{0, 1000, 0}).SetEase(Ease::Spring);
    EXPECT_FLOAT_EQ(obj->transform().localPosition().y, 1000);
    Frames(world, 5);
    EXPECT_FLOAT_EQ(obj->transform().localPosition().y, 0);
}

TEST_F(TweenTest, WorldMoveFollowsTheParent) {
    SceneObject* parent = world.CreateObject("parent");
    parent->transform().SetPosition({100, 0, 0});
    // Passing false keeps the local position, so the object jumps to world x 100 and the move to
    // 110 ends at local x 10.
    obj->SetParent(parent, false);
    tweens.Move(*obj, {110, 0, 0}, 0.5f);
    Frames(world, 6);
    EXPECT_NEAR(obj->transform().position().x, 110, 1e-3f);
    EXPECT_NEAR(obj->transform().localPosition().x, 10, 1e-3f);
}

TEST_F(TweenTest, ScaledTweensStopWithTheClockUnscaledOnesDoNot) {
    SceneObject* other = world.CreateObject("other");
    tweens.Scale(*obj, 2.0f, 1.0f).SetEase(Ease::Linear);
    tweens.Scale(*other, 2.0f, 1.0f).SetEase(Ease::Linear).SetUnscaled();
    // The frames still pass 0.1 s each to Step; the zero scale stops scaled time alone.
    world.time().timeScale = 0;
    Frames(world, 11);
    EXPECT_FLOAT_EQ(obj->transform().localScale().x, 1);
    EXPECT_FLOAT_EQ(other->transform().localScale().x, 2);
}

TEST_F(TweenTest, FadeAndFillAnImage) {
    auto* image = obj->AddComponent<Image>();
    image->fillAmount = 0;
    tweens.Fade(*image, 0, 1.0f).SetEase(Ease::Linear).SetDelay(1.0f);
    tweens.Fill(*image, 1, 0.5f).SetEase(Ease::Linear);
    // At 1.5 s the fade is halfway, having waited 1 s, while the fill ended at 0.5 s.
    Frames(world, 15);
    EXPECT_NEAR(image->color.a, 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(image->fillAmount, 1);
    Frames(world, 6);
    EXPECT_FLOAT_EQ(image->color.a, 0);
}

TEST_F(TweenTest, YoyoLoops) {
    struct Case {
        int loops;
        int frames;
        float scale;
    };
    // Cycles of 1 s: to 1.2 and back.
    const Case cases[] = {{2, 5, 1.1f},  {2, 15, 1.1f},  {2, 25, 1.0f},
                          {3, 35, 1.2f}, {-1, 45, 1.1f}, {-1, 205, 1.1f}};
    // One loop is one pass in one direction. Two loops therefore end back at 1.0, three end at
    // 1.2, and the endless one is halfway through a pass at 4.5 s and at 20.5 s.
    for (const Case& c : cases) {
        // A world of its own per case, so each scale starts from 1 again.
        World w;
        SceneObject* o = w.CreateObject("chest");
        Tweens::Of(w).Scale(*o, 1.2f, 1.0f).SetEase(Ease::Linear).SetLoops(c.loops, LoopType::Yoyo);
        Frames(w, c.frames);
        EXPECT_NEAR(o->transform().localScale().x, c.scale, 1e-3f) << c.loops << " loops, " << c.frames;
        EXPECT_EQ(Tweens::Of(w).IsTweening(*o), c.loops == -1 || c.frames < c.loops * 10) << c.frames;
    }
}

TEST_F(TweenTest, RestartLoopsJumpBackToTheStart) {
    tweens.MoveLocal(*obj, {10, 0, 0}, 1.0f).SetEase(Ease::Linear).SetLoops(3);
    // 1.3 s is 0.3 s into the second pass, which began again from 0.
    Frames(world, 13);
    EXPECT_NEAR(obj->transform().localPosition().x, 3, 1e-3f);
}

TEST_F(TweenTest, OnCompleteRunsOnceAndOnlyWhileItsOwnerLives) {
    auto* owner = world.CreateObject("owner")->AddComponent<Owner>();
    SceneObject* other = world.CreateObject("other");
    auto* gone = world.CreateObject("gone")->AddComponent<Owner>();
    int done = 0;
    int late = 0;
    tweens.MoveLocal(*obj, {1, 0, 0}, 0.3f).OnComplete(owner, [&] { ++done; });
    tweens.MoveLocal(*other, {1, 0, 0}, 0.3f).OnComplete(gone, [&] { ++late; });
    // Destroys the callback's owner, not the tween's target, so that tween can still run to its
    // end.
    world.Destroy(&gone->object());
    Frames(world, 10);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(late, 0);
}

TEST_F(TweenTest, OnCompleteSkipsAnOwnerDestroyedInTheFrameItEnds) {
    auto* owner = world.CreateObject("owner")->AddComponent<Owner>();
    int late = 0;
    // 0.25 s ends within the third frame. The owner is marked after the second, so when the tween
    // ends it still exists in memory, and the callback has to be held back by the mark.
    tweens.MoveLocal(*obj, {1, 0, 0}, 0.25f).OnComplete(owner, [&] { ++late; });
    Frames(world, 2);
    world.Destroy(owner);  // marked now, freed at the end of the frame in which the tween ends
    Frames(world, 3);
    EXPECT_EQ(late, 0);
}

TEST_F(TweenTest, EndlessTweensNeverComplete) {
    auto* owner = world.CreateObject("owner")->AddComponent<Owner>();
    int done = 0;
    tweens.Scale(*obj, 1.2f, 0.2f).SetLoops(-1, LoopType::Yoyo).OnComplete(owner, [&] { ++done; });
    // Five seconds, or 25 passes of 0.2 s, without one of them counting as completion.
    Frames(world, 50);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(tweens.IsTweening(*obj));
}

TEST_F(TweenTest, KillByTargetStopsOnlyThatObjectsTweens) {
    SceneObject* other = world.CreateObject("other");
    auto* image = obj->AddComponent<Image>();
    tweens.Scale(*obj, 2.0f, 1.0f).SetLoops(-1, LoopType::Yoyo);
    tweens.Fade(*image, 0, 1.0f);
    tweens.Scale(*other, 2.0f, 1.0f).SetEase(Ease::Linear);
    Frames(world, 2);
    // The fade acts on a component of obj yet counts as one of its tweens, hence 2.
    EXPECT_EQ(tweens.Kill(*obj), 2);
    const Vec3 scale = obj->transform().localScale();
    const float alpha = image->color.a;
    Frames(world, 3);
    EXPECT_EQ(obj->transform().localScale().x, scale.x);
    EXPECT_EQ(image->color.a, alpha);
    EXPECT_FALSE(tweens.IsTweening(*obj));
    EXPECT_NEAR(other->transform().localScale().x, 1.5f, 1e-3f);
}

TEST_F(TweenTest, KillWithCompleteJumpsToTheEndAndCallsBack) {
    auto* owner = world.CreateObject("owner")->AddComponent<Owner>();
    int done = 0;
    Tween t = tweens.MoveLocal(*obj, {8, 0, 0}, 5.0f).SetDelay(1.0f).OnComplete(owner, [&] { ++done; });
    EXPECT_TRUE(t.active());
    // No frame has run, so the tween is still in its delay; completing it must skip both delay and
    // duration. The second kill below finds it ended and must not call back again.
    t.Kill(true);
    EXPECT_FALSE(t.active());
    EXPECT_FLOAT_EQ(obj->transform().localPosition().x, 8);
    EXPECT_EQ(done, 1);
    t.Kill(true);
    EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, DestroyedTargetEndsTheTweenSilently) {
    auto* owner = world.CreateObject("owner")->AddComponent<Owner>();
    int done = 0;
    Tween t = tweens.MoveLocal(*obj, {8, 0, 0}, 0.5f).OnComplete(owner, [&] { ++done; });
    // Destroyed 0.2 s in, well before the tween's 0.5 s are up.
    world.Destroy(obj, 0.2f);
    Frames(world, 10);
    EXPECT_FALSE(t.active());
    EXPECT_EQ(done, 0);
    EXPECT_EQ(tweens.activeCount(), 0);
}

TEST_F(TweenTest, CallbackMayStartTheNextTween) {
    auto* owner = world.CreateObject("owner")->AddComponent<Owner>();
    tweens.MoveLocal(*obj, {1, 0, 0}, 0.2f).OnComplete(owner, [&] {
        // Runs inside world.Step, so a tween is added while the frame that ended the first is
        // still being processed.
        tweens.MoveLocal(*obj, {1, 5, 0}, 0.2f);
    });
    Frames(world, 6);
    EXPECT_FLOAT_EQ(obj->transform().localPosition().y, 5);
}

TEST_F(TweenTest, ValueTweenWritesThroughItsSetterAndDiesWithItsOwner) {
    auto* owner = obj->AddComponent<Owner>();
    float seen = -1;
    tweens.Value(*owner, 0, 1, 1.0f, [&](float v) { seen = v; }).SetEase(Ease::Linear);
    Frames(world, 5);
    EXPECT_NEAR(seen, 0.5f, 1e-3f);
    // The component alone goes and obj stays. Even the next frame must not call the setter, or
    // seen would move on to 0.6.
    world.Destroy(owner);
    Frames(world, 5);
    EXPECT_NEAR(seen, 0.5f, 1e-3f);
}

TEST_F(TweenTest, ASceneLoadDropsTheTweensOfItsObjects) {
    world.RegisterScene({"Next", 1, [](World&) {}});
    // Endless, so a count of 0 afterwards can come from the scene load and not from the tween
    // finishing.
    tweens.Scale(*obj, 2.0f, 10.0f).SetLoops(-1);
    world.LoadScene("Next");
    Frames(world, 2);
    EXPECT_EQ(tweens.activeCount(), 0);
}

}  // namespace
}  // namespace engine
