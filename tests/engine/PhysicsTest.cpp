/*
 * Runs ray casts and physics steps on small scenes and compares them with distances, resting
 * places and callback logs worked out by hand. PhysicsTest supplies the world and helpers whose
 * objects carry a Recorder; the recorders write to one shared log, so a test can check counts and
 * order across objects. The ray tests go from single shapes to colliders changed between steps,
 * then to random scenes checked against a test of every collider. The contact tests move bodies
 * into walls, triggers and each other, and check who is pushed, who is told and how often.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "engine/Physics.h"
#include "engine/PhysicsShapes.h"
#include "engine/Random.h"
#include "engine/World.h"

namespace engine::test {
namespace {

constexpr float kStep = 0.02f;

// Writes every physics callback it receives as "who:event:other".
struct Recorder : Component {
    Recorder(std::vector<std::string>& log, std::string who) : log_(log), who_(std::move(who)) {}
    void OnCollisionEnter(const Collision& c) override { Add("enter", c.object()); }
    void OnTriggerEnter(Collider& other) override { Add("trigger", other.object()); }
    void OnTriggerExit(Collider& other) override { Add("exit", other.object()); }
    void OnCollisionEnter2D(const Collision& c) override { Add("enter2D", c.object()); }
    void OnTriggerEnter2D(Collider& other) override { Add("trigger2D", other.object()); }
    void OnTriggerExit2D(Collider& other) override { Add("exit2D", other.object()); }
    void Add(const std::string& what, const SceneObject& other) {
        log_.push_back(who_ + ":" + what + ":" + other.name());
        // Runs after the entry is written, so a hook that destroys objects still leaves a record
        // of the call that set it off.
        if (onEvent) {
            onEvent();
        }
    }
    std::function<void()> onEvent;
    std::vector<std::string>& log_;
    std::string who_;
};

// Shared scene and helpers. Recorders are looked up by object name, so a name used twice in one
// test would leave only the later recorder in the map.
class PhysicsTest : public ::testing::Test {
  protected:
    SceneObject* Object(const std::string& name, Vec3 pos, SceneObject* parent = nullptr) {
        SceneObject* o = world.CreateObject(name, parent);
        // Set in world space after parenting, so a child ends up at pos wherever its parent
        // stands.
        o->transform().SetPosition(pos);
        recorders[name] = o->AddComponent<Recorder>(log, name);
        return o;
    }
    SceneObject* Box(const std::string& name, Vec3 pos, Vec3 size = Vec3::One(), bool trigger = false) {
        SceneObject* o = Object(name, pos);
        auto* box = o->AddComponent<BoxCollider>();
        box->size = size;
        box->isTrigger = trigger;
        return o;
    }
    Rigidbody* Body(SceneObject* o, bool kinematic, Vec3 velocity = {}) {
        auto* body = o->AddComponent<Rigidbody>();
        body->isKinematic = kinematic;
        body->velocity = velocity;
        return body;
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            world.Step(kStep);
        }
    }
    // For checks in which the order of the entries does not matter, such as which side of a pair
    // is told first.
    std::vector<std::string> Sorted() const {
        std::vector<std::string> out = log;
        std::sort(out.begin(), out.end());
        return out;
    }
    int Count(const std::string& entry) const {
        return static_cast<int>(std::count(log.begin(), log.end(), entry));
    }
    std::optional<RaycastHit> Ray(Vec3 origin, Vec3 dir, float length) {
        return world.physics().Raycast(origin, dir, length);
    }

    World world;
    std::vector<std::string> log;
    std::map<std::string, Recorder*> recorders;
};

// ---- ray casts ----

enum class Shape { Box, Sphere, Capsule, Box2D };

// One ray against one target at the origin. For a row that expects a miss the distance is not read
// and is given as 0.
struct RayCase {
    const char* name;
    Shape shape;
    bool trigger;
    Vec3 euler;  // rotation of the target, degrees
    Vec3 scale;
    Vec3 origin;
    Vec3 direction;
    float length;
    bool hits;
    float distance;
};

class RayTable : public PhysicsTest, public ::testing::WithParamInterface<RayCase> {};

TEST_P(RayTable, FirstHitWithinLength) {
    const RayCase& c = GetParam();
    SceneObject* o = Object("target", {});
    o->transform().SetEulerAngles(c.euler);
    o->transform().SetLocalScale(c.scale);
    switch (c.shape) {
        case Shape::Box:
            o->AddComponent<BoxCollider>()->isTrigger = c.trigger;
            break;
        case Shape::Sphere:
            o->AddComponent<SphereCollider>()->isTrigger = c.trigger;
            break;
        case Shape::Capsule:
            o->AddComponent<CapsuleCollider>()->isTrigger = c.trigger;
            break;
        case Shape::Box2D:
            o->AddComponent<BoxCollider2D>()->isTrigger = c.trigger;
            break;
    }
    // Cast without a step since the collider was added: a new collider must be visible to rays at
    // once.
    auto hit = Ray(c.origin, c.direction, c.length);
    ASSERT_EQ(hit.has_value(), c.hits);
    if (c.hits) {
        EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
        EXPECT_EQ(&hit->object(), o);
        // The direction is normalised here because a row may give a longer one: with {0, 0, 7} the
        // point is still at z = -5 + 4.5 = -0.5.
        EXPECT_NEAR(Distance(hit->point, c.origin + c.direction.Normalized() * c.distance), 0, 1e-3f);
    }
}

constexpr Vec3 kOne{1, 1, 1};
constexpr Vec3 kBack{0, 0, -5};
constexpr Vec3 kZ{0, 0, 1};

// The target's half size is 0.5 unless scaled, so a ray from z = -5 meets the box at 4.5, and a
// length of 4.49 stops short. Turned by 45 degrees, the box shows an edge at half its diagonal,
// 0.7071, giving 4.2929. The capsule's tip is at y = 1: from y = 5 the distance is 4, and a
// sideways ray at y = 1.2 passes over it. Rays that start inside a shape do not hit that shape.
INSTANTIATE_TEST_SUITE_P(
    Physics, RayTable,
    ::testing::Values(
        RayCase{"box", Shape::Box, false, {}, kOne, kBack, kZ, 10, true, 4.5f},
        RayCase{"box_at_the_length", Shape::Box, false, {}, kOne, kBack, kZ, 4.5f, true, 4.5f},
        RayCase{"box_just_beyond", Shape::Box, false, {}, kOne, kBack, kZ, 4.49f, false, 0},
        RayCase{"direction_not_normalised", Shape::Box, false, {}, kOne, kBack, {0, 0, 7}, 10, true, 4.5f},
        RayCase{"box_behind", Shape::Box, false, {}, kOne, kBack, {0, 0, -1}, 10, false, 0},
        RayCase{"trigger_ignored", Shape::Box, true, {}, kOne, kBack, kZ, 10, false, 0},
        RayCase{"starts_inside_box", Shape::Box, false, {}, kOne, {0, 0, 0.2f}, kZ, 10, false, 0},
        RayCase{"rotated_box_corner", Shape::Box, false, {0, 45, 0}, kOne, kBack, kZ, 10, true, 4.2929f},
        RayCase{"scaled_box", Shape::Box, false, {}, {2, 2, 2}, kBack, kZ, 10, true, 4.0f},
        RayCase{"sphere", Shape::Sphere, false, {}, kOne, kBack, kZ, 10, true, 4.5f},
        RayCase{"starts_inside_sphere", Shape::Sphere, false, {}, kOne, {0.1f, 0, 0}, kZ, 10, false, 0},
        RayCase{"capsule_side", Shape::Capsule, false, {}, kOne, {-5, 0.3f, 0}, {1, 0, 0}, 10, true, 4.5f},
        RayCase{"capsule_cap", Shape::Capsule, false, {}, kOne, {0, 5, 0}, {0, -1, 0}, 10, true, 4.0f},
        RayCase{"capsule_misses_past_cap",
                Shape::Capsule,
                false,
                {},
                kOne,
                {-5, 1.2f, 0},
                {1, 0, 0},
                10,
                false,
                0},
        RayCase{"starts_inside_capsule", Shape::Capsule, false, {}, kOne, {0, 0.9f, 0}, kZ, 10, false, 0},
        RayCase{"flat_colliders_ignored", Shape::Box2D, false, {}, kOne, kBack, kZ, 10, false, 0}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(PhysicsTest, RayReturnsTheNearestOfSeveral) {
    Box("far", {0, 0, 6});
    Box("near", {0, 0, 3});
    // Nearer along z than the other two but off the ray, as it covers x from 2.5 to 3.5. It must
    // not win by depth alone.
    Box("beside", {3, 0, 1});
    auto hit = Ray({0, 0, 0}, kZ, 20);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object().name(), "near");
    EXPECT_NEAR(hit->distance, 2.5f, 1e-4f);
    // The normal points out of the face that was hit, back towards the ray's origin.
    EXPECT_NEAR(hit->normal.z, -1, 1e-4f);
}

TEST_F(PhysicsTest, RayFromInsideHitsTheNextCollider) {
    // Reaches from -1 to 1 on each axis, so the ray starts at its centre and must pass through it
    // without reporting it.
    Box("around", {0, 0, 0}, {2, 2, 2});
    Box("ahead", {0, 0, 3});
    auto hit = Ray({0, 0, 0}, kZ, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object().name(), "ahead");
}

TEST_F(PhysicsTest, ShortLookAheadRaysAmongManyColliders) {
    // A grid of small boxes and one huge floor: short rays find the box just ahead and nothing else.
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j) {
            Box("b" + std::to_string(i) + "_" + std::to_string(j),
                {static_cast<float>(i) * 2, 1, static_cast<float>(j) * 2}, {0.5f, 0.5f, 0.5f});
        }
    }
    Box("floor", {0, -1, 0}, {500, 1, 500});
    // Box b5_5 stands at (10, 1, 10) with its front face at z = 9.75. From 9.6 that is 0.15 ahead,
    // within the length of 0.2; from 9.5 it is 0.25 and out of reach.
    auto hit = Ray({10, 1, 9.6f}, kZ, 0.2f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object().name(), "b5_5");
    EXPECT_NEAR(hit->distance, 0.15f, 1e-4f);
    EXPECT_FALSE(Ray({10, 1, 9.5f}, kZ, 0.2f));
    // x = 11 runs between two columns of boxes, so the ray falls through to the floor, whose top
    // at y = -0.5 is 1.5 below.
    auto down = Ray({11, 1, 9.5f}, {0, -1, 0}, 2);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->object().name(), "floor");
}

TEST_F(PhysicsTest, RaysSeeObjectsMovedByCodeAfterSync) {
    SceneObject* o = Box("mover", {0, 0, 3});
    ASSERT_TRUE(Ray({0, 0, 0}, kZ, 10));
    o->transform().SetPosition({50, 0, 3});
    // Brings the moved collider up to date without running a step. The second half of the test
    // gets the same from a full step.
    world.physics().SyncTransforms();
    EXPECT_FALSE(Ray({0, 0, 0}, kZ, 10));
    o->transform().SetPosition({0, 0, 3});
    Steps(1);
    EXPECT_TRUE(Ray({0, 0, 0}, kZ, 10));
}

TEST_F(PhysicsTest, StaticCollidersAreSeenWhereAndAsTheyAreAfterAStep) {
    // Static colliders are kept from step to step; each change below must still reach the ray casts.
    SceneObject* o = Box("box", {0, 0, 5});
    Steps(1);
    ASSERT_TRUE(Ray({0, 0, 0}, kZ, 10));
    struct Change {
        const char* what;
        std::function<void()> apply;
        Vec3 origin;  // a ray along +z from here
        bool hits;
        float distance;
    };
    // The rows run in order on the same box, so each distance builds on the rows before it.
    // Growing the depth to 3 moves the front face to 5 - 1.5 = 3.5, and a parent moved by 2 makes
    // that 5.5. A row with an empty change casts again from the place where the box should now be
    // found.
    const Change changes[] = {
        {"moved by code",
         [&] {
             o->transform().SetPosition({20, 0, 5});
         },
         {0, 0, 0},
         false,
         0},
        {"found at its new place", [] {}, {20, 0, 0}, true, 4.5f},
        {"grown",
         [&] {
             o->GetComponent<BoxCollider>()->size = {1, 1, 3};
         },
         {20, 0, 0},
         true,
         3.5f},
        {"moved with its parent",
         [&] {
             SceneObject* holder = world.CreateObject("holder");
             holder->transform().SetPosition({-20, 0, 0});
             o->SetParent(holder, false);
             // Set explicitly, so the box stands at (-20, 0, 5) whatever local position it had
             // after the change of parent.
             o->transform().SetLocalPosition({0, 0, 5});
         },
         {-20, 0, 0},
         true,
         3.5f},
        {"the parent moves",
         [&] {
             o->parent()->transform().Translate({0, 0, 2});
         },
         {-20, 0, 0},
         true,
         5.5f},
        {"made a trigger", [&] { o->GetComponent<BoxCollider>()->isTrigger = true; }, {-20, 0, 0}, false, 0},
        {"destroyed, and another put in its place",
         [&] {
             // After the step that follows, o no longer points to a live object, so later rows
             // must not use it.
             world.Destroy(o);
             Box("next", {40, 0, 5});
         },
         {-20, 0, 0},
         false,
         0},
        {"the newcomer is found", [] {}, {40, 0, 0}, true, 4.5f},
    };
    for (const Change& c : changes) {
        c.apply();
        Steps(1);
        auto hit = Ray(c.origin, kZ, 10);
        // Expectations, not assertions, so one wrong row does not hide the results of those after
        // it.
        EXPECT_EQ(hit.has_value(), c.hits) << c.what;
        if (hit && c.hits) {
            EXPECT_NEAR(hit->distance, c.distance, 1e-4f) << c.what;
        }
    }
}

TEST_F(PhysicsTest, RaysBetweenRefreshesHitTheColliderWhereItStandsNow) {
    // Between refreshes ray casts test the refreshed bounds (with a margin), but the hit itself is
    // on the live shape, which the physics keeps only while the collider is unchanged: each change
    // below, made by code with no step or sync in between, shows in the very next ray.
    SceneObject* holder = world.CreateObject("holder");
    SceneObject* o = Box("box", {0, 0, 5});
    o->SetParent(holder);
    Steps(1);
    struct Change {
        const char* what;
        std::function<void()> apply;
        float distance;
    };
    // The changes add up on one box. The front face starts at 4.5; moving by -0.05 gives 4.45, the
    // extra depth of 0.06 brings it 0.03 nearer to 4.42, the parent adds 0.05 for 4.47 and the
    // centre 0.04 for 4.51. After the quarter turn the centre's offset lies along x and the box's
    // width of 1 along z, so the face is back at 5 - 0.5.
    const Change changes[] = {
        {"as refreshed", [] {}, 4.5f},
        {"moved closer",
         [&] {
             o->transform().Translate({0, 0, -0.05f});
         },
         4.45f},
        {"deeper",
         [&] {
             o->GetComponent<BoxCollider>()->size = {1, 1, 1.06f};
         },
         4.42f},
        {"its parent moved",
         [&] {
             holder->transform().Translate({0, 0, 0.05f});
         },
         4.47f},
        {"centre moved",
         [&] {
             o->GetComponent<BoxCollider>()->center = {0, 0, 0.04f};
         },
         4.51f},
        // The centre turns with the box (sideways now), and the box is 1 deep along z.
        {"turned a quarter", [&] { o->transform().SetRotation(Quat::Euler(0, 90, 0)); }, 4.5f},
    };
    for (const Change& c : changes) {
        c.apply();
        auto hit = Ray({0, 0, 0}, kZ, 10);
        ASSERT_TRUE(hit) << c.what;
        EXPECT_NEAR(hit->distance, c.distance, 1e-4f) << c.what;
    }
}

TEST_F(PhysicsTest, BodiesThatStandStillThenMoveAreSeenWhereTheyAre) {
    // The grid of colliders on bodies is made again only when one of them changed: standing still,
    // moving, a body coming and a body going must each reach the ray casts of the next step.
    SceneObject* a = Box("a", {0, 0, 5});
    Body(a, true);
    Steps(3);
    struct Change {
        const char* what;
        std::function<void()> apply;
        float distanceA;  // along +z from the origin; < 0: no hit
        float distanceB;  // along +z from (10, 0, 0)
    };
    SceneObject* b = nullptr;
    const Change changes[] = {
        {"standing still", [] {}, 4.5f, -1},
        {"a moved",
         [&] {
             a->transform().SetPosition({0, 0, 7});
         },
         6.5f, -1},
        {"b came",
         [&] {
             // b is captured by reference and assigned here, so the last row can move the box that
             // this row makes.
             Body(b = Box("b", {10, 0, 3}), true);
         },
         6.5f, 2.5f},
        {"both still", [] {}, 6.5f, 2.5f},
        {"a went", [&] { world.Destroy(a); }, -1, 2.5f},
        {"b moved",
         [&] {
             b->transform().SetPosition({10, 0, 4});
         },
         -1, 3.5f},
    };
    for (const Change& c : changes) {
        c.apply();
        // The first step takes in the change; the second runs with nothing changed, so a result
        // that is kept between steps has to be right too.
        Steps(2);
        // A miss is turned into -1, so that one comparison serves both for rows with a hit and for
        // rows without.
        const float got[2] = {Ray({0, 0, 0}, kZ, 10) ? Ray({0, 0, 0}, kZ, 10)->distance : -1,
                              Ray({10, 0, 0}, kZ, 10) ? Ray({10, 0, 0}, kZ, 10)->distance : -1};
        EXPECT_NEAR(got[0], c.distanceA, 1e-4f) << c.what;
        EXPECT_NEAR(got[1], c.distanceB, 1e-4f) << c.what;
    }
}

TEST_F(PhysicsTest, RaysFindWhatTestingEveryColliderFinds) {
    // Boxes of mixed sizes and turns and rays of every direction and length: the grids, the cheap
    // rejects and the kept shapes must find exactly the nearest hit a test of every collider finds.
    std::vector<Collider*> colliders;
    // The fixed seed gives the same scene and rays on each run, so the ray number in a failure
    // message can be found again.
    Random random(11);
    for (int i = 0; i < 300; ++i) {
        const Vec3 size{random.Range(0.2f, 3.0f), random.Range(0.2f, 2.0f), random.Range(0.2f, 3.0f)};
        SceneObject* b =
            Box("b" + std::to_string(i),
                {random.Range(-30.0f, 30.0f), random.Range(0.0f, 2.0f), random.Range(-30.0f, 30.0f)}, size);
        b->transform().SetRotation(Quat::Euler(0, random.Range(0.0f, 360.0f), 0));
        colliders.push_back(b->GetComponent<BoxCollider>());
    }
    // Its top is at y = 0 and the rays start at 0.1 or higher, so they begin above the floor.
    Box("floor", {0, -0.5f, 0}, {200, 1, 200});
    colliders.push_back(world.Find("floor")->GetComponent<BoxCollider>());
    Steps(1);
    int hits = 0;
    for (int k = 0; k < 3000; ++k) {
        const Vec3 origin{random.Range(-32.0f, 32.0f), random.Range(0.1f, 3.0f), random.Range(-32.0f, 32.0f)};
        const Vec3 dir = Vec3{random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f)}
                             .Normalized();
        // Every third ray is a short look-ahead of 0.2; the others reach up to 40, so both short
        // casts and casts across much of the field are compared.
        const float length = k % 3 == 0 ? 0.2f : random.Range(0.2f, 40.0f);
        // Leaves out a draw too small to have been normalised to unit length, for which the
        // division below would be meaningless.
        if (dir.SqrLength() < 0.5f) {
            continue;
        }
        // Raycast takes any direction and normalises it itself.
        const Vec3 unit = dir / dir.Length();
        std::optional<shapes::RayHit> best;
        const Collider* bestCollider = nullptr;
        for (const Collider* c : colliders) {
            auto hit = shapes::Ray(shapes::Make(*c), origin, unit, length);
            // Keeps the nearest hit so far. The strict comparison leaves the earlier collider in
            // place when two distances are equal.
            if (hit && (!best || hit->distance < best->distance)) {
                best = hit;
                bestCollider = c;
            }
        }
        auto hit = Ray(origin, dir, length);
        ASSERT_EQ(hit.has_value(), best.has_value()) << "ray " << k;
        if (hit) {
            EXPECT_EQ(hit->collider, bestCollider) << "ray " << k;
            // Compared for exact equality, so the reference must go through the same arithmetic as
            // the ray cast. That is why dir is divided by its length again above: using it as it
            // stands could differ in the last bits.
            EXPECT_EQ(hit->distance, best->distance) << "ray " << k;
            ++hits;
        }
    }
    // Guards against a run in which nearly all rays miss and the agreement says little.
    EXPECT_GT(hits, 500);
}

TEST_F(PhysicsTest, AStaticColliderGivenABodyMovesWithIt) {
    Box("wall", {3, 0, 0}, {1, 4, 4});
    SceneObject* crate = Box("crate", {0, 0, 0});
    // The steps settle the crate as a static collider before it gains a body, so it has to change
    // over from one kind to the other.
    Steps(2);
    EXPECT_TRUE(log.empty());
    Body(crate, false, {20, 0, 0});
    Steps(10);
    EXPECT_EQ(Count("crate:enter:wall"), 1);
    // The wall's near face is at 2.5 and the crate is 0.5 deep on that side, so it may not get
    // past x = 2. At 0.4 a step it is there after five of the ten steps.
    EXPECT_LE(crate->transform().position().x, 2.0f + 1e-3f);
}

// ---- contacts ----

TEST_F(PhysicsTest, CollisionEnterOncePerContactBeginOnBothSides) {
    Box("wall", {2, 0, 0});
    SceneObject* mover = Box("mover", {0, 0, 0});
    Rigidbody* body = Body(mover, false, {10, 0, 0});
    // At 0.2 a step the mover touches after about five steps, at x = 1, so most of the twenty are
    // spent resting. Those must not count as new contacts.
    Steps(20);  // reaches the wall, then rests against it
    EXPECT_EQ(Count("mover:enter:wall"), 1);
    EXPECT_EQ(Count("wall:enter:mover"), 1);
    // Leaving and coming back is a new contact.
    body->velocity = {-10, 0, 0};
    Steps(5);
    body->velocity = {10, 0, 0};
    Steps(10);
    EXPECT_EQ(Count("mover:enter:wall"), 2);
    // Two contacts told to two sides make four entries, so nothing else was reported, not even the
    // parting.
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(PhysicsTest, WallPushesDynamicBodyOut) {
    Box("wall", {3, 0, 0}, {1, 4, 4});
    SceneObject* mover = Object("mover", {0, 0, 0});
    mover->AddComponent<SphereCollider>()->radius = 0.5f;
    Rigidbody* body = Body(mover, false, {20, 0, 0});
    Steps(30);
    // The wall's face is at 2.5 and the sphere's radius is 0.5, which leaves its centre at 2.
    EXPECT_NEAR(mover->transform().position().x, 2.0f, 1e-3f);
    // The push also takes away the speed into the wall; correcting the position alone would leave
    // the body driving into it on each step.
    EXPECT_NEAR(body->velocity.x, 0, 1e-5f);
    // Kinematic bodies are not pushed.
    SceneObject* ghost = Object("ghost", {3, 3, 0});
    ghost->AddComponent<SphereCollider>();
    Body(ghost, true);
    ghost->transform().SetPosition({3, 0, 0});
    Steps(3);
    EXPECT_NEAR(ghost->transform().position().x, 3.0f, 1e-6f);
}

// The order matters: the flat shapes must stay last, because the test picks the 2D hook name with
// a >= Box2D comparison.
enum class Solid { Box, Sphere, CapsuleUp, CapsuleAlongX, Box2D, Circle2D };

struct PushCase {
    const char* name;
    Solid mover, obstacle;
    float restX;  // where the mover stops, moving along +x at an obstacle centred at x = 3
};

class PushTable : public PhysicsTest, public ::testing::WithParamInterface<PushCase> {
  protected:
    void Add(SceneObject* o, Solid s) {
        switch (s) {
            case Solid::Box:
                o->AddComponent<BoxCollider>();
                break;
            case Solid::Sphere:
                o->AddComponent<SphereCollider>();
                break;
            case Solid::CapsuleUp:
                o->AddComponent<CapsuleCollider>();
                break;
            case Solid::CapsuleAlongX:
                // Lies along x, so the capsule meets the other shape with its half length of 1 and
                // not with its radius of 0.5.
                o->AddComponent<CapsuleCollider>()->direction = 0;
                break;
            case Solid::Box2D:
                o->AddComponent<BoxCollider2D>();
                break;
            case Solid::Circle2D:
                o->AddComponent<CircleCollider2D>();
                break;
        }
    }
};

TEST_P(PushTable, MoverStopsAtTheObstacle) {
    const PushCase& c = GetParam();
    SceneObject* obstacle = Object("obstacle", {3, 0, 0});
    Add(obstacle, c.obstacle);
    SceneObject* mover = Object("mover", {0, 0, 0});
    Add(mover, c.mover);
    Rigidbody* body = Body(mover, false, {5, 0, 0});
    // Sixty steps at 0.1 each would carry the mover 6 units, well past the obstacle at 3, so only
    // the contact can stop it.
    Steps(60);
    EXPECT_NEAR(mover->transform().position().x, c.restX, 2e-3f);
    // A head-on contact must not turn the mover aside, which round shapes would show first.
    EXPECT_NEAR(mover->transform().position().y, 0, 2e-3f);
    EXPECT_NEAR(body->velocity.x, 0, 1e-4f);
    EXPECT_EQ(Count(std::string("mover:") + (c.mover >= Solid::Box2D ? "enter2D" : "enter") + ":obstacle"),
              1);
}

// The resting place is 3 minus the two half sizes along x: 3 - 0.5 - 0.5 = 2 for most pairs, 3 - 1
// - 0.5 = 1.5 for a lying capsule against a box, and 3 - 1 - 1 = 1 for two lying capsules.
INSTANTIATE_TEST_SUITE_P(
    Physics, PushTable,
    ::testing::Values(PushCase{"sphere_box", Solid::Sphere, Solid::Box, 2.0f},
                      PushCase{"box_sphere", Solid::Box, Solid::Sphere, 2.0f},
                      PushCase{"sphere_sphere", Solid::Sphere, Solid::Sphere, 2.0f},
                      PushCase{"capsule_box", Solid::CapsuleUp, Solid::Box, 2.0f},
                      PushCase{"lying_capsule_box", Solid::CapsuleAlongX, Solid::Box, 1.5f},
                      PushCase{"capsule_capsule", Solid::CapsuleUp, Solid::CapsuleUp, 2.0f},
                      PushCase{"lying_capsules", Solid::CapsuleAlongX, Solid::CapsuleAlongX, 1.0f},
                      PushCase{"box2D_box2D", Solid::Box2D, Solid::Box2D, 2.0f},
                      PushCase{"circle_box2D", Solid::Circle2D, Solid::Box2D, 2.0f},
                      PushCase{"circle_circle", Solid::Circle2D, Solid::Circle2D, 2.0f}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(PhysicsTest, DynamicBodyIsPushedOutOfKinematicOne) {
    SceneObject* block = Box("block", {0, 0, 0});
    Body(block, true);
    // The two unit boxes overlap by 0.2. The kinematic one does not give way, so the mover takes
    // the whole correction and ends at x = 1.
    SceneObject* mover = Box("mover", {0.8f, 0, 0});
    Body(mover, false);
    Steps(1);
    EXPECT_NEAR(mover->transform().position().x, 1.0f, 1e-3f);
    EXPECT_NEAR(block->transform().position().x, 0.0f, 1e-6f);
    EXPECT_EQ(Count("mover:enter:block"), 1);
}

TEST_F(PhysicsTest, RotatedWallPushesAlongItsFace) {
    SceneObject* wall = Box("wall", {0, 0, 0}, {1, 1, 10});
    wall->transform().SetEulerAngles({0, 45, 0});
    // Starts inside the wall, about 0.07 from its middle plane on the side of the normal used
    // below. That decides which face it leaves by.
    SceneObject* mover = Object("mover", {0.6f, 0, 0.5f});
    mover->AddComponent<SphereCollider>()->radius = 0.25f;
    Body(mover, false);
    Steps(1);
    // Out along the face normal (1, 0, -1)/sqrt2 to 0.5 + 0.25 from the wall's middle plane.
    Vec3 p = mover->transform().position();
    Vec3 n = Vec3{1, 0, -1}.Normalized();
    EXPECT_NEAR(Dot(p, n), 0.75f, 1e-3f);
}

TEST_F(PhysicsTest, KinematicTouchingStaticIsSilentUntilReleased) {
    Box("box", {0, 0, 0});
    SceneObject* mover = Box("mover", {0.9f, 0, 0});
    Rigidbody* body = Body(mover, true);
    Steps(5);
    EXPECT_TRUE(log.empty());
    // Changing the flag reports nothing by itself. The next step finds the old overlap and treats
    // it as a new contact, because the pair was not reported while the body was kinematic.
    body->SetKinematic(false);
    EXPECT_TRUE(log.empty());
    Steps(1);
    EXPECT_EQ(Count("mover:enter:box"), 1);
    EXPECT_EQ(Count("box:enter:mover"), 1);
    // Being pushed apart and resting there must not count as a second contact, so the log stays at
    // two entries.
    Steps(5);
    EXPECT_EQ(log.size(), 2u);
}

// Each kinematic flag counts only if its body flag is set; a box without a body is static.
struct MotionCase {
    const char* name;
    bool aBody, aKinematic, bBody, bKinematic;
    bool reports;
};

class MotionTable : public PhysicsTest, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(MotionTable, WhichSolidPairsReport) {
    const MotionCase& c = GetParam();
    SceneObject* a = Box("a", {0, 0, 0});
    // The boxes overlap by 0.1 from the start, so whether a pair reports depends only on the kinds
    // of its two sides.
    SceneObject* b = Box("b", {0.9f, 0, 0});
    if (c.aBody) {
        Body(a, c.aKinematic);
    }
    if (c.bBody) {
        Body(b, c.bKinematic);
    }
    Steps(2);
    EXPECT_EQ(Count("a:enter:b"), c.reports ? 1 : 0);
    EXPECT_EQ(Count("b:enter:a"), c.reports ? 1 : 0);
}

// A solid pair reports as soon as at least one side is a dynamic body. Pairs made only of static
// and kinematic sides stay silent.
INSTANTIATE_TEST_SUITE_P(Physics, MotionTable,
                         ::testing::Values(MotionCase{"static_static", false, false, false, false, false},
                                           MotionCase{"kinematic_static", true, true, false, false, false},
                                           MotionCase{"kinematic_kinematic", true, true, true, true, false},
                                           MotionCase{"dynamic_static", true, false, false, false, true},
                                           MotionCase{"dynamic_kinematic", true, false, true, true, true},
                                           MotionCase{"dynamic_dynamic", true, false, true, false, true}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(PhysicsTest, TriggerEnterAndExitOnBothSides) {
    Box("zone", {0, 0, 0}, {2, 2, 2}, true);
    SceneObject* mover = Box("mover", {-3, 0, 0});
    Rigidbody* body = Body(mover, true);
    (void)body;
    // Moves from x = -3 to 3 in steps of 0.1. The zone reaches from -1 to 1 and the box adds 0.5,
    // so they overlap between -1.5 and 1.5 for many steps, yet each side may log one entry and one
    // exit.
    for (int i = 0; i <= 60; ++i) {
        mover->transform().SetPosition({-3 + static_cast<float>(i) * 0.1f, 0, 0});
        Steps(1);
    }
    EXPECT_EQ(Sorted(), (std::vector<std::string>{"mover:exit:zone", "mover:trigger:zone", "zone:exit:mover",
                                                  "zone:trigger:mover"}));
    // The mover is at x = 3 by now and only the trigger lies on this ray, which must pass through
    // it.
    EXPECT_FALSE(Ray({0, 0, -5}, kZ, 10));
}

TEST_F(PhysicsTest, SphereTriggerOnStaticTurretSeesStaticTargets) {
    SceneObject* turret = Object("turret", {0, 0, 0});
    auto* range = turret->AddComponent<SphereCollider>();
    range->isTrigger = true;
    range->radius = 5;
    // Covers x from 3.5 to 4.5, within the radius of 5; the far box starts at 7.5. Neither side
    // has a body, which would silence a solid pair but not a trigger.
    Box("near", {4, 0, 0});
    Box("far", {8, 0, 0});
    Steps(1);
    EXPECT_EQ(Count("turret:trigger:near"), 1);
    EXPECT_EQ(Count("turret:trigger:far"), 0);
}

TEST_F(PhysicsTest, DisabledColliderLeavesWithoutExit) {
    Box("zone", {0, 0, 0}, {2, 2, 2}, true);
    SceneObject* mover = Box("mover", {0, 0, 0});
    Body(mover, true);
    Steps(1);
    ASSERT_EQ(Count("zone:trigger:mover"), 1);
    // Switched off while inside the zone: the pair is dropped without an exit, so code that counts
    // entries against exits cannot rely on getting one.
    mover->SetActive(false);
    Steps(2);
    EXPECT_EQ(Count("zone:exit:mover"), 0);
    // Coming back is a fresh entry.
    mover->SetActive(true);
    Steps(1);
    EXPECT_EQ(Count("zone:trigger:mover"), 2);
}

TEST_F(PhysicsTest, FlatCollidersUseTheFlatHooksAndMeetOnlyEachOther) {
    // Pin and pointer are 8 apart along z but overlap in x and y, which is all that flat colliders
    // compare: the pin starts at x = 0.4 and the pointer ends at 0.5. The solid box shares the
    // pin's place exactly and must still not meet it.
    SceneObject* pin = Object("pin", {0.9f, 0, 5});
    pin->AddComponent<CircleCollider2D>()->isTrigger = true;
    Body(pin, true);
    SceneObject* pointer = Object("pointer", {0, 0, -3});
    pointer->AddComponent<BoxCollider2D>();
    Box("solid3D", {0.9f, 0, 5});
    Steps(1);
    EXPECT_EQ(Sorted(), (std::vector<std::string>{"pin:trigger2D:pointer", "pointer:trigger2D:pin"}));
    log.clear();
    pin->transform().SetPosition({3, 0, 0});
    Steps(1);
    EXPECT_EQ(Sorted(), (std::vector<std::string>{"pin:exit2D:pointer", "pointer:exit2D:pin"}));
}

TEST_F(PhysicsTest, FlatSolidsCollideAndPushOut) {
    Object("ground", {0, -1, 0})->AddComponent<BoxCollider2D>()->size = {10, 1};
    SceneObject* ball = Object("ball", {0, 1, 0});
    ball->AddComponent<CircleCollider2D>()->radius = 0.5f;
    Body(ball, false)->useGravity = true;
    Steps(60);
    // The ground's top is at -1 + 0.5 = -0.5, so a ball of radius 0.5 rests with its centre at 0.
    EXPECT_NEAR(ball->transform().position().y, 0.0f, 0.02f);
    EXPECT_EQ(Count("ball:enter2D:ground"), 1);
    EXPECT_EQ(Count("ground:enter2D:ball"), 1);
}

TEST_F(PhysicsTest, ChildCollidersReportToTheirObjectAndToTheBody) {
    SceneObject* leader = Object("leader", {0, 0, 0});
    // The body sits on the parent, which has no collider of its own; the child colliders added
    // below belong to it through the hierarchy.
    Body(leader, false, {5, 0, 0});
    SceneObject* hull = Object("hull", {0, 0, 0}, leader);
    hull->AddComponent<BoxCollider>();
    SceneObject* aim = Object("aim", {0, 0.2f, 0}, leader);
    // Lies within the hull's extent along x, ending at 0.25 where the hull ends at 0.5. The hull
    // therefore stops the leader before this box can reach the crate, and it adds no entry.
    aim->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    Box("crate", {2, 0, 0});
    Steps(20);
    // Colliders of one body never meet; the hull's contact reaches the hull and the leader.
    EXPECT_EQ(Sorted(),
              (std::vector<std::string>{"crate:enter:hull", "hull:enter:crate", "leader:enter:crate"}));
    // The body moved with its children and stopped at the crate.
    EXPECT_NEAR(leader->transform().position().x, 1.0f, 1e-3f);
}

TEST_F(PhysicsTest, CallbackDestroyingTheOtherSideStopsItsCalls) {
    // The earlier-enabled collider's side hears of a contact first.
    SceneObject* mover = Box("mover", {0, 0, 0});
    Box("crate", {1.5f, 0, 0});
    Rigidbody* body = Body(mover, false, {10, 0, 0});
    // Destroys the crate from inside the mover's callback, before the crate's side has been told.
    // The entry "crate:enter:mover" must then not appear.
    recorders["mover"]->onEvent = [this] { world.Destroy(world.Find("crate")); };
    Steps(10);
    EXPECT_EQ(log, (std::vector<std::string>{"mover:enter:crate"}));
    EXPECT_FALSE(world.Find("crate"));
    // The body moves on freely once the crate is gone.
    body->velocity = {10, 0, 0};
    Steps(10);
    // Had the crate still been in the way, the mover would have been held at x = 0.5.
    EXPECT_GT(mover->transform().position().x, 2.0f);
}

TEST_F(PhysicsTest, CallbackDestroyingItselfDuringManyContacts) {
    SceneObject* zone = Box("zone", {0, 0, 0}, {10, 10, 10}, true);
    for (int i = 0; i < 5; ++i) {
        // All five boxes lie inside the zone, so five contacts fall due in the same step. The
        // first one destroys the zone, and the other four calls to it must be dropped.
        Body(Box("m" + std::to_string(i), {static_cast<float>(i), 0, 0}), true);
    }
    recorders["zone"]->onEvent = [this, zone] { world.Destroy(zone); };
    Steps(3);
    // Summed over all five, because which contact comes first does not matter, only that a single
    // call got through.
    EXPECT_EQ(Count("zone:trigger:m0") + Count("zone:trigger:m1") + Count("zone:trigger:m2") +
                  Count("zone:trigger:m3") + Count("zone:trigger:m4"),
              1);
}

TEST_F(PhysicsTest, ManyBodiesAmongManyBoxesMatchPairwiseCheck) {
    // Spheres dropped across a field of boxes of mixed sizes: every sphere that overlaps a box at the
    // start reports it exactly once, whatever cells they share.
    std::vector<SceneObject*> boxes;
    for (int i = 0; i < 15; ++i) {
        for (int j = 0; j < 15; ++j) {
            // The remainder runs from 0 to 4, so the sizes go from 0.5 to 3.3 in steps of 0.7 and
            // neighbours differ.
            float size = 0.5f + static_cast<float>((i * 7 + j * 3) % 5) * 0.7f;
            boxes.push_back(Box("box" + std::to_string(i * 15 + j),
                                {static_cast<float>(i) * 3, 0, static_cast<float>(j) * 3}, {size, 1, size}));
        }
    }
    int expected = 0;
    for (int k = 0; k < 60; ++k) {
        // Twelve columns 3.7 apart and five rows 8.3 apart, out of step with the boxes' spacing of
        // 3, so the spheres land on, beside and between boxes.
        Vec3 p{static_cast<float>(k % 12) * 3.7f, 0, static_cast<float>(k / 12) * 8.3f};
        SceneObject* s = Object("s" + std::to_string(k), p);
        s->AddComponent<SphereCollider>()->radius = 0.6f;
        Body(s, true);
        for (SceneObject* b : boxes) {
            // The boxes are not turned, so their world bounds are the boxes themselves. Clamping
            // the sphere's centre to them gives the nearest point of the box, and the pair
            // overlaps if that point is within the radius of 0.6.
            Bounds bb = b->GetComponent<BoxCollider>()->WorldBounds();
            Vec3 c{Clamp(p.x, bb.min.x, bb.max.x), Clamp(p.y, bb.min.y, bb.max.y),
                   Clamp(p.z, bb.min.z, bb.max.z)};
            expected += Distance(c, p) <= 0.6f ? 1 : 0;
        }
    }
    // Kinematic against static solids is silent, so turn them into triggers to count contacts.
    for (int k = 0; k < 60; ++k) {
        world.Find("s" + std::to_string(k))->GetComponent<SphereCollider>()->isTrigger = true;
    }
    Steps(1);
    int reported = 0;
    for (const auto& entry : log) {
        // Counts only entries that begin with "s", the sphere's side, since the box logs the same
        // contact too. Asking for ":trigger:box" leaves out spheres that meet other spheres.
        reported += entry.rfind("s", 0) == 0 && entry.find(":trigger:box") != std::string::npos ? 1 : 0;
    }
    // Makes sure the layout gives real overlaps; otherwise two zeros would match.
    EXPECT_GT(expected, 10);
    EXPECT_EQ(reported, expected);
}

}  // namespace
}  // namespace engine::test
