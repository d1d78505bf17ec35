// One physics step of a level-sized scene: static box colliders, bodies moved by physics and by
// code, and short look-ahead rays as the projectiles cast them. Goal: ten times the colliders and
// bodies cost at most eleven times the step (BM_PhysicsGrowth measures the two side by side).

#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/Physics.h"
#include "engine/Random.h"
#include "engine/World.h"

namespace {

using engine::Vec3;

constexpr float kStep = 0.02f;
constexpr float kRayLength = 0.2f;

// Keeps bodies inside the field and casts the look-ahead rays, as the game's components do in
// their physics step.
struct Driver : engine::Component {
    std::vector<engine::Rigidbody*> dynamic;
    std::vector<engine::SceneObject*> kinematic;
    std::vector<Vec3> rayFrom, rayDir;
    float half = 0;
    float phase = 0;
    long hits = 0;

    void OnPhysicsStep() override {
        phase += kStep;
        for (engine::Rigidbody* b : dynamic) {
            Vec3 p = b->transform().position();
            if (std::abs(p.x) > half || std::abs(p.z) > half) {
                b->velocity = -b->velocity;
            }
        }
        for (std::size_t i = 0; i < kinematic.size(); ++i) {
            engine::Transform& t = kinematic[i]->transform();
            t.Translate({std::sin(phase + static_cast<float>(i)) * 0.05f, 0, std::cos(phase) * 0.05f});
        }
        engine::Physics& physics = world().physics();
        for (std::size_t i = 0; i < rayFrom.size(); ++i) {
            // Projectiles close in a little each step.
            rayFrom[i] += rayDir[i] * 0.05f;
            if (physics.Raycast(rayFrom[i], rayDir[i], kRayLength)) {
                ++hits;
            }
        }
    }
};

// Static boxes at a fixed density (so 10x colliders covers 10x the area), half the bodies moved by
// physics, half kinematic, a floor under all of it.
struct Scene {
    engine::World world;
    Driver* driver = nullptr;

    Scene(int statics, int bodies, int rays) {
        engine::Random rng(7);
        auto uniform = [&rng](float lo, float hi) { return lo + (hi - lo) * rng.Value(); };
        const float half = std::sqrt(static_cast<float>(statics) * 10.0f) * 0.5f;
        driver = world.CreateObject("driver")->AddComponent<Driver>();
        driver->half = half;
        auto* floor = world.CreateObject("floor")->AddComponent<engine::BoxCollider>();
        floor->size = {2 * half + 10, 1, 2 * half + 10};
        floor->transform().SetPosition({0, -0.5f, 0});
        for (int i = 0; i < statics; ++i) {
            engine::SceneObject* o = world.CreateObject("box");
            o->transform().SetPosition({uniform(-half, half), 0.75f, uniform(-half, half)});
            o->transform().SetEulerAngles({0, uniform(0, 90), 0});
            o->AddComponent<engine::BoxCollider>()->size = {uniform(0.5f, 2), 1.5f, uniform(0.5f, 2)};
        }
        for (int i = 0; i < bodies; ++i) {
            engine::SceneObject* o = world.CreateObject("body");
            o->transform().SetPosition({uniform(-half, half), 2.5f, uniform(-half, half)});
            auto* body = o->AddComponent<engine::Rigidbody>();
            auto* capsule = o->AddComponent<engine::CapsuleCollider>();
            capsule->radius = 0.4f;
            capsule->height = 1.8f;
            if (i % 2 == 0) {
                body->velocity = {uniform(-3, 3), 0, uniform(-3, 3)};
                driver->dynamic.push_back(body);
            } else {
                body->isKinematic = true;
                driver->kinematic.push_back(o);
            }
        }
        for (int i = 0; i < rays; ++i) {
            driver->rayFrom.push_back({uniform(-half, half), uniform(0.2f, 3), uniform(-half, half)});
            driver->rayDir.push_back(Vec3{uniform(-1, 1), uniform(-0.2f, 0.2f), uniform(-1, 1)}.Normalized());
        }
        world.Step(kStep);
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    const int statics = static_cast<int>(state.range(0));
    const int bodies = static_cast<int>(state.range(1));
    const int rays = static_cast<int>(state.range(2));
    Scene scene(statics, bodies, rays);
    const std::int64_t before = scene.world.time().physicsStepCount;
    for (auto _ : state) {
        scene.world.Step(kStep);
    }
    if (scene.world.time().physicsStepCount - before != static_cast<std::int64_t>(state.iterations())) {
        state.SkipWithError("expected one physics step per frame");
    }
    state.counters["colliders"] = statics + bodies + 1;
    state.counters["rays"] = rays;
    state.counters["hits_per_step"] =
        static_cast<double>(scene.driver->hits) / static_cast<double>(state.iterations() + 1);
}
BENCHMARK(BM_PhysicsStep)
    ->ArgNames({"statics", "bodies", "rays"})
    ->Args({1000, 100, 1000})
    ->Args({1000, 100, 250})
    ->Args({1000, 100, 2500})
    ->Args({10000, 1000, 1000})
    ->Unit(benchmark::kMicrosecond);

// The 1x and the 10x scene stepped in turn in one run, ten steps of each at a time, so both see the
// same machine: the step's cost at 10x over its cost at 1x (goal: at most 11).
void BM_PhysicsGrowth(benchmark::State& state) {
    Scene small(1000, 100, 1000), large(10000, 1000, 1000);
    constexpr int kBlock = 10;
    using Clock = std::chrono::steady_clock;
    Clock::duration smallTime{}, largeTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBlock; ++i) {
            small.world.Step(kStep);
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kBlock; ++i) {
            large.world.Step(kStep);
        }
        const auto t2 = Clock::now();
        smallTime += t1 - t0;
        largeTime += t2 - t1;
    }
    const auto perStep = [&](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count() /
               static_cast<double>(state.iterations() * kBlock);
    };
    state.counters["step_1x_us"] = perStep(smallTime);
    state.counters["step_10x_us"] = perStep(largeTime);
    state.counters["growth_10x"] = perStep(largeTime) / perStep(smallTime);
}
BENCHMARK(BM_PhysicsGrowth)->Unit(benchmark::kMillisecond);

// Ray casts alone, against the same scene, to separate their cost from the step's.
void BM_LookAheadRays(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), 100, 0);
    engine::Physics& physics = scene.world.physics();
    engine::Random rng(3);
    std::vector<Vec3> from;
    for (int i = 0; i < 1000; ++i) {
        from.push_back({rng.Range(-40.0f, 40.0f), rng.Range(0.2f, 3.0f), rng.Range(-40.0f, 40.0f)});
    }
    long hits = 0;
    for (auto _ : state) {
        for (const Vec3& p : from) {
            hits += physics.Raycast(p, {0.6f, 0, 0.8f}, kRayLength) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.counters["per_ray"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1000,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LookAheadRays)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
