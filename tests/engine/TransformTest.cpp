/*
 * Checks how an object's world position, rotation and scale follow from its own local values and
 * its parents', and how values set in world terms turn back into local ones. Each test builds a
 * small hierarchy in a fresh World, changes it through Transform or SetParent and reads the result
 * back. FromScratch works a pose out again along the parent chain, as a second answer to hold
 * against the values a Transform keeps between reads.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/World.h"

namespace engine {
namespace {

void ExpectNear(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(Transform, WorldValuesFollowTheParent) {
    World world;
    SceneObject* parent = world.CreateObject("parent");
    SceneObject* child = world.CreateObject("child", parent);
    parent->transform().SetPosition({10, 0, 0});
    parent->transform().SetRotation(Quat::Euler(0, 90, 0));
    parent->transform().SetLocalScale({2, 2, 2});
    child->transform().SetLocalPosition({0, 0, 1});
    // The parent's scale doubles the local (0, 0, 1) to (0, 0, 2), its quarter turn about y swings
    // that to (2, 0, 0), and its position adds 10.
    ExpectNear(child->transform().position(), {12, 0, 0});
    ExpectNear(child->transform().forward(), {1, 0, 0});
    child->transform().SetPosition({10, 0, 4});
    // The same chain run backwards: the offset from the parent is (0, 0, 4), undoing the turn
    // gives (-4, 0, 0), and dividing by the scale of 2 gives -2.
    ExpectNear(child->transform().localPosition(), {-2, 0, 0});
}

// World values derived from the locals from scratch, as a transform with nothing kept would.
struct Pose {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
};
Pose FromScratch(const SceneObject& o) {
    const Transform& t = o.transform();
    if (!o.parent()) {
        return {t.localPosition(), t.localRotation(), t.localScale()};
    }
    Pose p = FromScratch(*o.parent());
    // Order matters here: the local position is scaled first, then turned, then moved. Scales
    // multiply per axis, so no shear from a turned, unevenly scaled parent is represented.
    return {p.position + p.rotation * Scale(p.scale, t.localPosition()), p.rotation * t.localRotation(),
            Scale(p.scale, t.localScale())};
}

TEST(Transform, KeptWorldValuesMatchValuesFromScratchAfterEveryChange) {
    World world;
    SceneObject* root = world.CreateObject("root");
    SceneObject* mid = world.CreateObject("mid", root);
    SceneObject* leaf = world.CreateObject("leaf", mid);
    SceneObject* other = world.CreateObject("other");
    leaf->transform().SetLocalPosition({0.3f, 1.7f, -2.1f});
    struct Step {
        const char* what;
        std::function<void()> apply;
    };
    // The steps build on each other's result, so their order is part of the test: the last one
    // needs mid to have left the parent that it moves.
    const Step steps[] = {
        {"root moved",
         [&] {
             root->transform().SetPosition({10, 1, -3});
         }},
        {"mid turned",
         [&] {
             mid->transform().Rotate({0, 1, 0}, 37);
         }},
        {"root scaled",
         [&] {
             root->transform().SetLocalScale({2, 0.5f, 3});
         }},
        {"root turned",
         [&] {
             root->transform().SetEulerAngles({10, 20, 30});
         }},
        {"leaf looks at a point",
         [&] {
             leaf->transform().LookAt({5, 5, 5});
         }},
        {"mid moved to another parent", [&] { mid->SetParent(other); }},
        {"the new parent moved",
         [&] {
             other->transform().Translate({0, 0, 7});
         }},
        {"mid taken out without keeping its pose", [&] { mid->SetParent(nullptr, false); }},
        {"the old parent moved: mid stays",
         [&] {
             other->transform().Translate({1, 1, 1});
         }},
    };
    for (const Step& s : steps) {
        // Read first, so the kept values are fresh when the change comes.
        (void)leaf->transform().position();
        s.apply();
        for (SceneObject* o : {root, mid, leaf, other}) {
            const Pose want = FromScratch(*o);
            const Transform& t = o->transform();
            // Compared exactly, not within a tolerance, so FromScratch has to round just as
            // Transform does. Regrouping its arithmetic could fail the test with correct poses.
            EXPECT_EQ(t.position().x, want.position.x) << s.what << " " << o->name();
            EXPECT_EQ(t.position().y, want.position.y) << s.what << " " << o->name();
            EXPECT_EQ(t.position().z, want.position.z) << s.what << " " << o->name();
            EXPECT_EQ(t.rotation().w, want.rotation.w) << s.what << " " << o->name();
            EXPECT_EQ(t.rotation().y, want.rotation.y) << s.what << " " << o->name();
            EXPECT_EQ(t.lossyScale().x, want.scale.x) << s.what << " " << o->name();
        }
    }
}

TEST(Transform, ReparentKeepsWorldPose) {
    World world;
    SceneObject* a = world.CreateObject("a");
    SceneObject* b = world.CreateObject("b");
    a->transform().SetPosition({1, 2, 3});
    b->transform().SetPosition({5, 5, 5});
    b->transform().SetRotation(Quat::Euler(0, 45, 0));
    // Without a second argument SetParent keeps the world pose, so the local position has to be
    // rewritten for b's offset and 45 degree turn.
    a->SetParent(b);
    ExpectNear(a->transform().position(), {1, 2, 3});
    a->SetParent(nullptr);
    ExpectNear(a->transform().position(), {1, 2, 3});
}

TEST(Transform, LookAtAndRotate) {
    World world;
    Transform& t = world.CreateObject("a")->transform();
    t.LookAt({0, 0, -5});
    ExpectNear(t.forward(), {0, 0, -1});
    t.SetRotation(Quat::Identity());
    t.Rotate(Vec3::Up(), 90);
    ExpectNear(t.forward(), {1, 0, 0});
    ExpectNear(t.right(), {0, 0, -1});
    ExpectNear(t.up(), {0, 1, 0});
    Vec3 e = Quat::Euler(10, 20, 30).EulerAngles();
    ExpectNear(e, {10, 20, 30});
}

TEST(Transform, EachTurnIsAboutItsOwnAxisAndAngle) {
    // Turns are remembered between calls: a turn asked after another must still be its own, to the bit.
    World world;
    Transform& t = world.CreateObject("a")->transform();
    t.SetLocalRotation(Quat::Euler(10, 20, 30));
    struct Turn {
        Vec3 axis;
        float degrees;
    };
    // Neighbours differ in one respect at a time: nothing, the axis, the angle, the axis length,
    // the sign of zero. The last turn repeats the first after others came between, so a remembered
    // turn matched too loosely would show.
    const Turn turns[] = {{Vec3::Up(), 180}, {Vec3::Up(), 180},   {Vec3::Right(), 180}, {Vec3::Up(), 90},
                          {{0, 2, 0}, 90},   {Vec3::Up(), -0.0f}, {Vec3::Up(), 0.0f},   {Vec3::Up(), 180}};
    for (const Turn& turn : turns) {
        // Worked out before Rotate changes the local rotation. The turn multiplies from the right,
        // which makes the axis one of the object's own.
        const Quat expected = (t.localRotation() * Quat::AngleAxis(turn.degrees, turn.axis)).Normalized();
        t.Rotate(turn.axis, turn.degrees);
        EXPECT_EQ(t.localRotation(), expected) << turn.degrees;
    }
}

}  // namespace
}  // namespace engine
