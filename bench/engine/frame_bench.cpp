// Cost of the frame's dispatch to components, of one delayed call and of one routine resume.
// Goals: under 20 ns per component call, under 1 us per delayed call or resume.

#include <benchmark/benchmark.h>

#include "engine/World.h"

namespace {

using engine::Component;
using engine::World;

struct Ticker : Component {
    Ticker() {
        RegisterInvokable("Tick", [this] { ++ticks; });
    }
    void OnPhysicsStep() override { ++ticks; }
    void OnFrame() override { ++ticks; }
    void OnAfterFrame() override { ++ticks; }
    engine::Routine Loop() {
        for (;;) {
            co_await engine::NextFrame{};
            ++ticks;
        }
    }
    long ticks = 0;
};

long Sum(const std::vector<Ticker*>& all) {
    long n = 0;
    for (const Ticker* t : all) {
        n += t->ticks;
    }
    return n;
}

// 10,000 objects with 3 components each; a frame of 0.02 s runs one physics step, the frame pass and
// the after-frame pass, so every component gets three calls.
void BM_ComponentDispatch(benchmark::State& state) {
    World world;
    std::vector<Ticker*> all;
    for (int i = 0; i < 10000; ++i) {
        engine::SceneObject* o = world.CreateObject("o");
        for (int k = 0; k < 3; ++k) {
            all.push_back(o->AddComponent<Ticker>());
        }
    }
    world.Step(0.02f);
    const long before = Sum(all);
    for (auto _ : state) {
        world.Step(0.02f);
    }
    const long calls = Sum(all) - before;
    state.counters["components"] = static_cast<double>(all.size());
    state.counters["per_call"] = benchmark::Counter(
        static_cast<double>(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ComponentDispatch)->Unit(benchmark::kMicrosecond);

// Invoke with no delay and its run in the next frame, in batches of 1,000.
void BM_DelayedCall(benchmark::State& state) {
    World world;
    auto* t = world.CreateObject("caller")->AddComponent<Ticker>();
    world.Step(0.001f);
    constexpr int kBatch = 1000;
    long calls = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            t->Invoke("Tick", 0);
        }
        world.Step(0.001f);
        calls += kBatch;
    }
    benchmark::DoNotOptimize(t->ticks);
    state.counters["per_call"] = benchmark::Counter(
        static_cast<double>(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DelayedCall)->Unit(benchmark::kMicrosecond);

// 1,000 routines waiting for the next frame, each resumed once per frame.
void BM_RoutineResume(benchmark::State& state) {
    World world;
    std::vector<Ticker*> all;
    for (int i = 0; i < 1000; ++i) {
        auto* t = world.CreateObject("r")->AddComponent<Ticker>();
        t->StartRoutine(t->Loop());
        all.push_back(t);
    }
    world.Step(0.001f);
    long resumes = 0;
    for (auto _ : state) {
        world.Step(0.001f);
        resumes += static_cast<long>(all.size());
    }
    state.counters["per_resume"] = benchmark::Counter(
        static_cast<double>(resumes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoutineResume)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
