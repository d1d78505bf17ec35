// Our ray casts beside Bullet's on the same colliders and the same rays, in one run: rotated static
// boxes at level density, capsules, spheres and a floor; short look-ahead rays as projectiles cast
// them and longer sight lines. Reports rays per second of each and ours ÷ Bullet's, and settles
// every ray on whose first hit the two differ by more than 1 mm against an exact reference; the run
// fails when ours is the one off. Bullet casts with its GJK convex cast, the nearer to exact of its
// two ray tests against convex shapes (its default, the sub-simplex cast, is looser still).
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/Physics.h"
#include "engine/Random.h"
#include "engine/World.h"

namespace {

using engine::Vec3;
using Clock = std::chrono::steady_clock;

// Two first hits agree when their distances differ by at most this.
constexpr double kAgree = 1e-3;
// Set when a run finds a disagreement none of the documented cases explains: the binary then fails.
bool g_failed = false;

// The same scene twice: in our world and in a Bullet collision world with its default broad phase.
// A collider as built, for the exact reference below.
struct Placed {
    enum Kind { Box, Capsule, Sphere } kind;
    Vec3 at;
    float yaw_degrees;
    Vec3 half;           // box
    float radius;        // capsule, sphere
    float half_segment;  // capsule: half the straight part, along y
    const engine::Collider* ours = nullptr;
    const btCollisionObject* bullet = nullptr;
};

struct Scenes {
    engine::World world;
    std::vector<Placed> placed;
    const btCollisionObject* lastBullet = nullptr;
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
        lastBullet = objects.back().get();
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
        placed.push_back({Placed::Box, {0, -0.5f, 0}, 0, floor_size * 0.5f, 0, 0, floor, lastBullet});
        for (int i = 0; i < statics; ++i) {
            const Vec3 at{uniform(-half, half), 0.75f, uniform(-half, half)};
            const float yaw = uniform(0, 90);
            const int kind = i % 10;
            engine::SceneObject* o = world.CreateObject("thing");
            o->transform().SetPosition(at);
            o->transform().SetEulerAngles({0, yaw, 0});
            if (kind < 7) {
                const Vec3 size{uniform(0.5f, 2), 1.5f, uniform(0.5f, 2)};
                auto* c = o->AddComponent<engine::BoxCollider>();
                c->size = size;
                AddBullet(new btBoxShape({size.x / 2, size.y / 2, size.z / 2}), at, yaw);
                placed.push_back({Placed::Box, at, yaw, size * 0.5f, 0, 0, c, lastBullet});
            } else if (kind < 9) {
                auto* c = o->AddComponent<engine::CapsuleCollider>();
                c->radius = 0.4f;
                c->height = 1.8f;
                // Bullet's capsule height is the straight part between the two half spheres.
                AddBullet(new btCapsuleShape(c->radius, c->height - 2 * c->radius), at, yaw);
                placed.push_back(
                    {Placed::Capsule, at, yaw, {}, c->radius, c->height / 2 - c->radius, c, lastBullet});
            } else {
                const float r = uniform(0.3f, 0.8f);
                auto* c = o->AddComponent<engine::SphereCollider>();
                c->radius = r;
                AddBullet(new btSphereShape(r), at, yaw);
                placed.push_back({Placed::Sphere, at, yaw, {}, r, 0, c, lastBullet});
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

// The reference: in double precision, the first point along the ray inside a collider that does not
// hold the origin, found by stepping 0.1 mm through each collider's bounding sphere and halving.
struct D3 {
    double x, y, z;
};
bool Inside(const Placed& p, D3 q) {
    const double dx = q.x - p.at.x, dy = q.y - p.at.y, dz = q.z - p.at.z;
    switch (p.kind) {
        case Placed::Box: {
            const double a = p.yaw_degrees * std::numbers::pi / 180;
            // Local coordinates: the inverse of the yaw about +y.
            const double lx = std::cos(a) * dx - std::sin(a) * dz, lz = std::sin(a) * dx + std::cos(a) * dz;
            return std::abs(lx) <= p.half.x && std::abs(dy) <= p.half.y && std::abs(lz) <= p.half.z;
        }
        case Placed::Capsule: {
            const double cy =
                std::clamp(dy, -static_cast<double>(p.half_segment), static_cast<double>(p.half_segment));
            return dx * dx + (dy - cy) * (dy - cy) + dz * dz <= double{p.radius} * p.radius;
        }
        case Placed::Sphere:
            return dx * dx + dy * dy + dz * dz <= double{p.radius} * p.radius;
    }
    return false;
}
double BoundingRadius(const Placed& p) {
    switch (p.kind) {
        case Placed::Box:
            return std::sqrt(double{p.half.x} * p.half.x + double{p.half.y} * p.half.y +
                             double{p.half.z} * p.half.z);
        case Placed::Capsule:
            return p.radius + p.half_segment;
        case Placed::Sphere:
            return p.radius;
    }
    return 0;
}
struct Reference {
    bool hit = false;
    double distance = 0;
    int collider = -1;
    bool startsInside = false;  // the origin lies in some collider
};
Reference Exact(const std::vector<Placed>& placed, Vec3 from, Vec3 dir, float length) {
    Reference best;
    const D3 o{from.x, from.y, from.z};
    const double n = std::sqrt(double{dir.x} * dir.x + double{dir.y} * dir.y + double{dir.z} * dir.z);
    const D3 d{dir.x / n, dir.y / n, dir.z / n};
    auto at = [&](double t) { return D3{o.x + d.x * t, o.y + d.y * t, o.z + d.z * t}; };
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        if (Inside(p, o)) {
            best.startsInside = true;
            continue;
        }
        // The stretch of the ray within the bounding sphere.
        const D3 c{p.at.x - o.x, p.at.y - o.y, p.at.z - o.z};
        const double along = c.x * d.x + c.y * d.y + c.z * d.z;
        const double off2 = c.x * c.x + c.y * c.y + c.z * c.z - along * along;
        const double r = BoundingRadius(p);
        if (off2 > r * r) {
            continue;
        }
        const double half = std::sqrt(r * r - off2);
        double t = std::max(0.0, along - half);
        const double end = std::min(double{length}, along + half);
        const double stepLength = 1e-4;
        for (; t <= end; t += stepLength) {
            if (Inside(p, at(t))) {
                double lo = std::max(0.0, t - stepLength), hi = t;
                for (int k = 0; k < 40; ++k) {
                    const double mid = (lo + hi) / 2;
                    (Inside(p, at(mid)) ? hi : lo) = mid;
                }
                if (!best.hit || hi < best.distance) {
                    best.hit = true;
                    best.distance = hi;
                    best.collider = static_cast<int>(i);
                }
                break;
            }
        }
    }
    return best;
}

// range(0): static colliders; range(1): ray length in centimetres (20: a projectile's look-ahead).
void BM_RaysBesideBullet(benchmark::State& state) {
    Scenes s(static_cast<int>(state.range(0)));
    const float length = static_cast<float>(state.range(1)) / 100.0f;
    const std::vector<Ray> rays = MakeRays(s, 1000, 3);
    const engine::Physics& physics = s.world.physics();
    double ours_s = 0, bullet_s = 0;
    long ours_hits = 0, bullet_hits = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const Ray& r : rays)
            ours_hits += physics.Raycast(r.from, r.dir, length) ? 1 : 0;
        const auto t1 = Clock::now();
        for (const Ray& r : rays) {
            const Vec3 to = r.from + r.dir * length;
            const btVector3 a{r.from.x, r.from.y, r.from.z}, b{to.x, to.y, to.z};
            btCollisionWorld::ClosestRayResultCallback hit(a, b);
            hit.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
            s.bullet.rayTest(a, b, hit);
            bullet_hits += hit.hasHit() ? 1 : 0;
        }
        const auto t2 = Clock::now();
        ours_s += std::chrono::duration<double>(t1 - t0).count();
        bullet_s += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    // Agreement on the first hit, checked once outside the timing. Each disagreement beyond 1 mm is
    // settled against the exact reference, and must be one of the documented cases:
    // - the ray starts inside a collider: ours does not hit that collider (the engine's contract),
    //   Bullet reports it at distance 0;
    // - Bullet is off the exact hit and ours is not: Bullet's convex casts stop within a tolerance
    //   (centimetres on rays of metres: late on box faces, the far side of a box edge taken or missed).
    // Ours off the exact hit, or a disagreement neither case explains, fails the run.
    long disagree = 0, startsInside = 0, bulletOff = 0, unexplained = 0;
    for (std::size_t k = 0; k < rays.size(); ++k) {
        const Ray& r = rays[k];
        const Vec3 to = r.from + r.dir * length;
        const btVector3 a{r.from.x, r.from.y, r.from.z}, b{to.x, to.y, to.z};
        btCollisionWorld::ClosestRayResultCallback hit(a, b);
        hit.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
        s.bullet.rayTest(a, b, hit);
        auto mine = physics.Raycast(r.from, r.dir, length);
        const double theirs = hit.m_closestHitFraction * length;
        if (mine.has_value() == hit.hasHit() && (!mine || std::abs(mine->distance - theirs) <= kAgree)) {
            continue;
        }
        ++disagree;
        const Reference ref = Exact(s.placed, r.from, r.dir, length);
        auto matches = [&ref](bool hits, double distance) {
            return hits == ref.hit && (!hits || std::abs(distance - ref.distance) <= kAgree);
        };
        const bool oursRight = matches(mine.has_value(), mine ? mine->distance : 0);
        if (oursRight && ref.startsInside && hit.hasHit() && theirs <= kAgree) {
            ++startsInside;
        } else if (oursRight && !matches(hit.hasHit(), theirs)) {
            ++bulletOff;
        } else {
            ++unexplained;
            std::fprintf(
                stderr,
                "raycast_peer_bench: ray %zu from (%.3f %.3f %.3f) along (%.3f %.3f %.3f): ours %s %.4f, "
                "Bullet %s %.4f, exact %s %.4f\n",
                k, r.from.x, r.from.y, r.from.z, r.dir.x, r.dir.y, r.dir.z, mine ? "hit" : "miss",
                mine ? mine->distance : 0.0f, hit.hasHit() ? "hit" : "miss", theirs, ref.hit ? "hit" : "miss",
                ref.distance);
        }
    }
    if (unexplained > 0) {
        g_failed = true;
        state.SkipWithError("ray casts disagree with the exact hit beyond 1 mm (listed above)");
    }
    const double n = static_cast<double>(state.iterations()) * static_cast<double>(rays.size());
    state.counters["ours_rays_per_s"] = n / ours_s;
    state.counters["bullet_rays_per_s"] = n / bullet_s;
    state.counters["ours_over_bullet"] = bullet_s / ours_s;
    state.counters["hit_share"] = static_cast<double>(ours_hits) / n;
    // Disagreements beyond 1 mm, and how each was settled.
    state.counters["disagree"] = static_cast<double>(disagree);
    state.counters["starts_inside"] = static_cast<double>(startsInside);
    state.counters["bullet_off"] = static_cast<double>(bulletOff);
    state.counters["unexplained"] = static_cast<double>(unexplained);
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

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
