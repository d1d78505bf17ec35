/*
 * Drives a World by hand with fixed time steps and checks when delayed calls, routines and posted
 * work run, and when they must stay silent. Results are read from text traces: Probe writes to a
 * CallLog, Waiter to its own events list. The event tests call Invoke directly, without stepping
 * the world, and the stepper and random tests need no world at all.
 */
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "tests/engine/Probe.h"

namespace engine::test {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Runs whole steps until the requested time is covered, so it can overshoot by part of a step:
// 0.78 s at 1/60 takes 47 steps, about 0.783 s. The small margin keeps float rounding in t from
// adding a step when the time divides evenly, as with 0.05 s, which takes 3.
void StepFor(World& world, float seconds, float dt = kFrame) {
    for (float t = 0; t < seconds - 1e-5f; t += dt) {
        world.Step(dt);
    }
}

struct Waiter : Component {
    std::vector<std::string> events;
    Routine Scaled(float s) {
        co_await WaitSeconds(s);
        events.push_back("scaled");
    }
    Routine Real(float s) {
        co_await WaitRealSeconds(s);
        events.push_back("real");
    }
    Routine Frames() {
        events.push_back("start");
        co_await NextFrame{};
        events.push_back("next@" + std::to_string(world().time().frameCount));
        co_await EndOfFrame{};
        events.push_back("eof");
        co_await NextPhysicsStep{};
        events.push_back("physics");
    }
    // The pointer is taken by value, so the suspended routine keeps its own share of the
    // completion.
    Routine Request(std::shared_ptr<Completion> c) {
        co_await WaitFor(c);
        events.push_back("request");
    }
    // The inner routine is started on the other component, so "scaled" lands in that one's events
    // and "outer" in this one's.
    Routine Outer(Waiter* other) {
        RoutineHandle inner = other->StartRoutine(other->Scaled(0.1f));
        co_await inner;
        events.push_back("outer");
    }
};

TEST(Timing, DelayedCallRunsOnceAfterItsDelay) {
    World world;
    CallLog log;
    Probe* p = world.CreateObject("p")->AddComponent<Probe>(log, "p");
    p->Invoke("Ping", 0.8f);
    StepFor(world, 0.78f);
    EXPECT_EQ(log.Count("p.Ping"), 0);
    // Three more steps bring the total to 50, about 0.833 s, just past the 0.8 s delay.
    StepFor(world, 0.05f);
    EXPECT_EQ(log.Count("p.Ping"), 1);
    StepFor(world, 2.0f);
    EXPECT_EQ(log.Count("p.Ping"), 1);
}

TEST(Timing, RepeatedCallAndCancel) {
    World world;
    CallLog log;
    Probe* p = world.CreateObject("p")->AddComponent<Probe>(log, "p");
    p->InvokeRepeating("Ping", 0.5f, 1.0f);
    StepFor(world, 2.6f, 0.02f);
    EXPECT_EQ(log.Count("p.Ping"), 3);  // 0.5, 1.5, 2.5
    EXPECT_TRUE(p->IsInvoking("Ping"));
    p->CancelInvoke("Ping");
    EXPECT_FALSE(p->IsInvoking("Ping"));
    StepFor(world, 3.0f, 0.02f);
    EXPECT_EQ(log.Count("p.Ping"), 3);
}

TEST(Timing, UnknownMethodNameIsAnError) {
    World world;
    CallLog log;
    Probe* p = world.CreateObject("p")->AddComponent<Probe>(log, "p");
    LogCapture capture;
    // No step follows, so the error has to be logged by Invoke itself and not when the delay runs
    // out.
    p->Invoke("Nope", 0.1f);
    EXPECT_EQ(capture.CountContaining("\"Nope\""), 1);
    EXPECT_EQ(capture.Lines().at(0).level, LogLevel::Error);
    EXPECT_FALSE(p->IsInvoking("Nope"));
}

TEST(Timing, DestroyedComponentIsNeverCalledAgain) {
    World world;
    CallLog log;
    SceneObject* o = world.CreateObject("p");
    Probe* p = o->AddComponent<Probe>(log, "p");
    Event<> event;
    // Subscribing OnFrame means a stray event call would leave the same "p.frame" entry as a
    // normal frame, so one count covers both.
    event.Add(p, &Probe::OnFrame);
    p->Invoke("Ping", 0.1f);
    world.Post(Ref<Component>(p), [&] { log.Add("p", "posted"); });
    world.Destroy(o);
    world.Step(0.02f);
    event.Invoke();
    StepFor(world, 1.0f);
    EXPECT_EQ(log.Count("p.Ping"), 0);
    EXPECT_EQ(log.Count("p.posted"), 0);
    EXPECT_EQ(log.Count("p.frame"), 0);
    EXPECT_FALSE(event.HasSubscribers());
}

TEST(Timing, RoutineWaitKinds) {
    World world;
    auto* w = world.CreateObject("w")->AddComponent<Waiter>();
    world.Step(kFrame);
    w->StartRoutine(w->Frames());
    EXPECT_EQ(w->events, (std::vector<std::string>{"start"}));
    world.Step(0.02f);  // frame 2: next frame resumes, then end of frame; physics step of this frame is past
    EXPECT_EQ(w->events, (std::vector<std::string>{"start", "next@2", "eof"}));
    // The routine began its physics wait at the end of the previous frame, so only this step can
    // resume it.
    world.Step(0.02f);
    EXPECT_EQ(w->events.back(), "physics");
}

TEST(Timing, RoutineWaitsForRequestAndOtherRoutine) {
    World world;
    auto* a = world.CreateObject("a")->AddComponent<Waiter>();
    auto* b = world.CreateObject("b")->AddComponent<Waiter>();
    auto request = std::make_shared<Completion>();
    a->StartRoutine(a->Request(request));
    a->StartRoutine(a->Outer(b));
    StepFor(world, 0.05f);
    EXPECT_TRUE(a->events.empty());
    world.Post([request] { request->MarkDone(); });
    // The posted MarkDone and the routine waiting on it both run within this one step. About 0.067
    // s have passed by now, so the 0.1 s wait inside Outer is still pending.
    world.Step(kFrame);
    EXPECT_EQ(a->events, (std::vector<std::string>{"request"}));
    StepFor(world, 0.1f);
    EXPECT_EQ(b->events, (std::vector<std::string>{"scaled"}));
    EXPECT_EQ(a->events.back(), "outer");
}

TEST(Timing, TimeScaleZeroStopsScaledTimeOnly) {
    World world;
    CallLog log;
    SceneObject* o = world.CreateObject("p");
    Probe* p = o->AddComponent<Probe>(log, "p");
    auto* w = o->AddComponent<Waiter>();
    world.Step(kFrame);
    p->Invoke("Ping", 0.5f);
    w->StartRoutine(w->Scaled(0.5f));
    w->StartRoutine(w->Real(0.5f));
    // Drops the entries of the first step, so the counts below cover only the time spent at scale
    // zero.
    log.calls.clear();
    world.time().timeScale = 0;
    StepFor(world, 1.0f);
    EXPECT_EQ(log.Count("p.physics"), 0);
    EXPECT_EQ(log.Count("p.Ping"), 0);
    EXPECT_EQ(w->events, (std::vector<std::string>{"real"}));
    EXPECT_GT(log.Count("p.frame"), 0) << "frames go on";
    world.time().timeScale = 1;
    // The half second waited in real time did not count for the scaled waits. They still need
    // their full 0.5 s, which these 36 steps cover.
    StepFor(world, 0.6f);
    EXPECT_EQ(log.Count("p.Ping"), 1);
    EXPECT_EQ(w->events, (std::vector<std::string>{"real", "scaled"}));
}

TEST(Timing, RoutineStopsWhenObjectDeactivated) {
    World world;
    SceneObject* o = world.CreateObject("w");
    auto* w = o->AddComponent<Waiter>();
    RoutineHandle h = w->StartRoutine(w->Scaled(0.1f));
    o->SetActive(false);
    // Deactivating ends the routine at once, without a step, and activating the object again does
    // not resume it.
    EXPECT_TRUE(h.finished());
    o->SetActive(true);
    StepFor(world, 0.5f);
    EXPECT_TRUE(w->events.empty());
}

TEST(Timing, EventCallsInOrderWithDuplicates) {
    World world;
    struct Counter : Component {
        std::vector<int>* out;
        int id = 0;
        void Hit() { out->push_back(id); }
    };
    std::vector<int> order;
    auto* a = world.CreateObject("a")->AddComponent<Counter>();
    auto* b = world.CreateObject("b")->AddComponent<Counter>();
    a->out = b->out = &order;
    a->id = 1;
    b->id = 2;
    Event<> e;
    e.Add(a, &Counter::Hit);
    e.Add(b, &Counter::Hit);
    e.Add(a, &Counter::Hit);
    e.Invoke();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1}));
    // Removes one subscription, the latest of the two for a: 1, 2, 1 becomes 1, 2. Taking the
    // first would give 2, 1, and taking both would give 2 alone.
    e.Remove(a, &Counter::Hit);
    order.clear();
    e.Invoke();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(Timing, EventSkipsSubscribersDestroyedEarlierInTheFrame) {
    World world;
    struct Counter : Component {
        int hits = 0;
        void Hit() { ++hits; }
    };
    auto* kept = world.CreateObject("kept")->AddComponent<Counter>();
    auto* gone = world.CreateObject("gone")->AddComponent<Counter>();
    auto* dropped = world.CreateObject("dropped")->AddComponent<Counter>();
    Event<> e;
    e.Add(kept, &Counter::Hit);
    e.Add(gone, &Counter::Hit);
    e.Add(dropped, &Counter::Hit);
    // One subscriber goes with its whole object, the other as a single component. With no step
    // before Invoke, the event must skip both as soon as Destroy has been called.
    world.Destroy(&gone->object());
    world.Destroy(dropped);
    e.Invoke();
    EXPECT_EQ(kept->hits, 1);
    EXPECT_EQ(gone->hits, 0);
    EXPECT_EQ(dropped->hits, 0);
    EXPECT_EQ(e.SubscriberCount(), 1);
}

TEST(Timing, FixedStepperClampsHugeFrames) {
    FixedStepper s;
    EXPECT_EQ(s.StepsFor(0.019f, 0.02f), 0);
    // The 0.019 left from the call before is carried over, so 0.001 more completes one step of
    // 0.02.
    EXPECT_EQ(s.StepsFor(0.001f, 0.02f), 1);
    // Five seconds would be 250 steps. The count is capped and the rest is dropped, not saved for
    // later frames, so the accumulator reads zero.
    EXPECT_EQ(s.StepsFor(5.0f, 0.02f), FixedStepper::kMaxStepsPerFrame);
    EXPECT_EQ(s.accumulated(), 0);
}

TEST(Timing, SeededRandomRepeatsAndStaysInRange) {
    Random a(42), b(42);
    for (int i = 0; i < 1000; ++i) {
        int x = a.Range(100, 175);
        EXPECT_EQ(x, b.Range(100, 175));
        EXPECT_GE(x, 100);
        EXPECT_LT(x, 175);
        float f = a.Range(-1.0f, 1.0f);
        // The result is unused, but b must draw as often as a, or the integer comparison in the
        // next round would compare different places in the sequence.
        b.Range(-1.0f, 1.0f);
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 1.0f);
    }
    // Whole-number ranges exclude their upper bound, so this one is empty and gives back the lower
    // bound.
    EXPECT_EQ(a.Range(5, 5), 5);
}

}  // namespace
}  // namespace engine::test
