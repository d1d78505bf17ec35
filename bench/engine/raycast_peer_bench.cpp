// Our ray casts beside Bullet's on the same colliders and the same rays, in one run: rotated static
// boxes at level density, capsules, spheres and a floor; short look-ahead rays as projectiles cast
// them and longer sight lines. Reports rays per second of each and ours ÷ Bullet's, and counts the
// rays on whose first hit the two disagree (mostly rays that start inside a collider: ours ignores
// that collider by contract, Bullet does not).
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/Physics.h"
#include "engine/Random.h"
#include "engine/World.h"

namespace {

using engine::Vec3;
using Clock = std::chrono::steady_clock;

// The same scene twice: in our world and in a Bullet collision world with its default broad phase.
struct Scenes {
    engine::World world;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld bullet{&dispatcher, &broadphase, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    float half = 0;

    void AddBullet(btCollisionShape* shape, Vec3 at, float yaw_degrees) {
        shapes.emplace_back(shape);
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape);
        btTransform t;
        t.setIdentity();
        t.setOrigin({at.x, at.y, at.z});
        t.setRotation(btQuaternion(btVector3(0, 1, 0), yaw_degrees * std::numbers::pi_v<float> / 180));
        o->setWorldTransform(t);
        bullet.addCollisionObject(o.get());
        objects.push_back(std::move(o));
    }

    explicit Scenes(int statics) {
        engine::Random rng(7);
        auto uniform = [&rng](float lo, float hi) { return lo + (hi - lo) * rng.Value(); };
        half = std::sqrt(static_cast<float>(statics) * 10.0f) * 0.5f;
        const Vec3 floor_size{2 * half + 10, 1, 2 * half + 10};
        auto* floor = world.CreateObject("floor")->AddComponent<engine::BoxCollider>();
        floor->size = floor_size;
        floor->transform().SetPosition({0, -0.5f, 0});
        AddBullet(new btBoxShape({floor_size.x / 2, floor_size.y / 2, floor_size.z / 2}), {0, -0.5f, 0}, 0);
        for (int i = 0; i < statics; ++i) {
            const Vec3 at{uniform(-half, half), 0.75f, uniform(-half, half)};
            const float yaw = uniform(0, 90);
            const int kind = i % 10;
            engine::SceneObject* o = world.CreateObject("thing");
            o->transform().SetPosition(at);
            o->transform().SetEulerAngles({0, yaw, 0});
            if (kind < 7) {
                const Vec3 size{uniform(0.5f, 2), 1.5f, uniform(0.5f, 2)};
                o->AddComponent<engine::BoxCollider>()->size = size;
                AddBullet(new btBoxShape({size.x / 2, size.y / 2, size.z / 2}), at, yaw);
            } else if (kind < 9) {
                auto* c = o->AddComponent<engine::CapsuleCollider>();
                c->radius = 0.4f;
                c->height = 1.8f;
                // Bullet's capsule height is the straight part between the two half spheres.
                AddBullet(new btCapsuleShape(c->radius, c->height - 2 * c->radius), at, yaw);
            } else {
                const float r = uniform(0.3f, 0.8f);
                o->AddComponent<engine::SphereCollider>()->radius = r;
                AddBullet(new btSphereShape(r), at, yaw);
            }
        }
        world.Step(0.02f);
        bullet.updateAabbs();
    }
};

struct Ray {
    Vec3 from, dir;
};

std::vector<Ray> MakeRays(const Scenes& s, int count, uint32_t seed) {
    engine::Random rng(seed);
    std::vector<Ray> rays;
    for (int i = 0; i < count; ++i) {
        const Vec3 from{rng.Range(-s.half, s.half), rng.Range(0.2f, 3.0f), rng.Range(-s.half, s.half)};
        const Vec3 dir =
            Vec3{rng.Range(-1.0f, 1.0f), rng.Range(-0.3f, 0.1f), rng.Range(-1.0f, 1.0f)}.Normalized();
        rays.push_back({from, dir});
    }
    return rays;
}

// range(0): static colliders; range(1): ray length in centimetres (20: a projectile's look-ahead).
void BM_RaysBesideBullet(benchmark::State& state) {
    Scenes s(static_cast<int>(state.range(0)));
    const float length = static_cast<float>(state.range(1)) / 100.0f;
    const std::vector<Ray> rays = MakeRays(s, 1000, 3);
    const engine::Physics& physics = s.world.physics();
    double ours_s = 0, bullet_s = 0;
    long ours_hits = 0, bullet_hits = 0, disagree = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const Ray& r : rays)
            ours_hits += physics.Raycast(r.from, r.dir, length) ? 1 : 0;
        const auto t1 = Clock::now();
        for (const Ray& r : rays) {
            const Vec3 to = r.from + r.dir * length;
            const btVector3 a{r.from.x, r.from.y, r.from.z}, b{to.x, to.y, to.z};
            btCollisionWorld::ClosestRayResultCallback hit(a, b);
            s.bullet.rayTest(a, b, hit);
            bullet_hits += hit.hasHit() ? 1 : 0;
        }
        const auto t2 = Clock::now();
        ours_s += std::chrono::duration<double>(t1 - t0).count();
        bullet_s += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    // Agreement on the first hit's distance, checked once outside the timing.
    for (const Ray& r : rays) {
        const Vec3 to = r.from + r.dir * length;
        const btVector3 a{r.from.x, r.from.y, r.from.z}, b{to.x, to.y, to.z};
        btCollisionWorld::ClosestRayResultCallback hit(a, b);
        s.bullet.rayTest(a, b, hit);
        auto mine = physics.Raycast(r.from, r.dir, length);
        if (mine.has_value() != hit.hasHit() ||
            (mine && std::abs(mine->distance - hit.m_closestHitFraction * length) > 0.01f))
            ++disagree;
    }
    const double n = static_cast<double>(state.iterations()) * static_cast<double>(rays.size());
    state.counters["ours_rays_per_s"] = n / ours_s;
    state.counters["bullet_rays_per_s"] = n / bullet_s;
    state.counters["ours_over_bullet"] = bullet_s / ours_s;
    state.counters["hit_share"] = static_cast<double>(ours_hits) / n;
    state.counters["disagree"] = static_cast<double>(disagree);
    benchmark::DoNotOptimize(bullet_hits);
}
BENCHMARK(BM_RaysBesideBullet)
    ->ArgNames({"colliders", "length_cm"})
    ->Args({1000, 20})
    ->Args({10000, 20})
    ->Args({1000, 1000})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
