#include <gtest/gtest.h>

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
    ExpectNear(child->transform().position(), {12, 0, 0});
    ExpectNear(child->transform().forward(), {1, 0, 0});
    child->transform().SetPosition({10, 0, 4});
    ExpectNear(child->transform().localPosition(), {-2, 0, 0});
}

TEST(Transform, ReparentKeepsWorldPose) {
    World world;
    SceneObject* a = world.CreateObject("a");
    SceneObject* b = world.CreateObject("b");
    a->transform().SetPosition({1, 2, 3});
    b->transform().SetPosition({5, 5, 5});
    b->transform().SetRotation(Quat::Euler(0, 45, 0));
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

}  // namespace
}  // namespace engine
