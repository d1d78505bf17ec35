/*
 * Checks that the camera's conversions between world points, screen pixels and pointer rays agree
 * with one another and with what physics hits, and that Camera::Main picks the right camera. The
 * tests share one camera that stands off the origin and is turned about two axes, so a swapped
 * axis or a wrong sign shows up in the results.
 */
#include <gtest/gtest.h>

#include "engine/Camera.h"
#include "engine/Physics.h"
#include "engine/World.h"

namespace engine::test {
namespace {

class CameraTest : public ::testing::Test {
  protected:
    CameraTest() {
        SceneObject* o = world.CreateObject("cam");
        o->SetTag("MainCamera");
        o->transform().SetPosition({1, 8, -10});
        o->transform().SetEulerAngles({30, 20, 0});
        camera = o->AddComponent<Camera>();
        // The screen centre used in the tests, (640, 360), is half of this size.
        camera->pixelWidth = 1280;
        camera->pixelHeight = 720;
    }
    World world;
    Camera* camera;
};

void ExpectNear(Vec3 a, Vec3 b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(CameraTest, WorldToScreenToWorldRoundTrip) {
    // Each point lies in front of the camera, as the check on z requires. The last is level with
    // it, 10 further along world z.
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{3, -2, 5}, Vec3{-6, 1, 20}, Vec3{1, 8, 0}}) {
        Vec3 screen = camera->WorldToScreenPoint(p);
        EXPECT_GT(screen.z, 0);
        ExpectNear(camera->ScreenToWorldPoint(screen), p, 1e-3f);
    }
}

TEST_F(CameraTest, ScreenEdgesFollowTheFieldOfView) {
    Transform& t = camera->transform();
    // The centre of the screen lies straight ahead; the top edge at half the vertical field of view.
    ExpectNear(camera->ScreenToWorldPoint({640, 360, 10}), t.position() + t.forward() * 10, 1e-4f);
    Vec3 top = camera->ScreenToWorldPoint({640, 720, 10}) - t.position();
    // The angle between the top edge and straight ahead is 30 degrees, half of a 60 degree
    // vertical field of view.
    EXPECT_NEAR(std::acos(Dot(top.Normalized(), t.forward())) * kRadToDeg, 30, 1e-2f);
    // Origin bottom-left: a point to the camera's right and above reads larger x and y.
    Vec3 screen = camera->WorldToScreenPoint(t.position() + t.forward() * 10 + t.right() + t.up());
    EXPECT_GT(screen.x, 640);
    EXPECT_GT(screen.y, 360);
    // z is depth along the forward axis, not straight-line distance: the steps right and up leave
    // it at 10.
    EXPECT_NEAR(screen.z, 10, 1e-4f);
}

TEST_F(CameraTest, PointerRayHitsWhatIsDrawnUnderThePointer) {
    Vec3 target{4, 0, 6};
    SceneObject* box = world.CreateObject("box");
    box->transform().SetPosition(target);
    box->AddComponent<BoxCollider>();
    Vec3 screen = camera->WorldToScreenPoint(target);
    Ray ray = camera->ScreenPointToRay({screen.x, screen.y});
    // The ray begins about nearClip away from the camera, not at its position.
    EXPECT_NEAR(Distance(ray.origin, camera->transform().position()), camera->nearClip, 0.2f);
    EXPECT_NEAR(ray.direction.Length(), 1, 1e-5f);
    auto hit = world.physics().Raycast(ray.origin, ray.direction, camera->farClip);
    // Stops the test here on a miss, because the next line reads through hit.
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->object(), box);
}

TEST_F(CameraTest, MainIsTheActiveCameraTaggedMainCamera) {
    SceneObject* other = world.CreateObject("other");
    // Has no MainCamera tag yet, so it must not step in when the tagged camera is switched off.
    other->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(world), camera);
    camera->SetEnabled(false);
    EXPECT_EQ(Camera::Main(world), nullptr);
    camera->SetEnabled(true);
    // The component is enabled again by now; an inactive object alone is enough to rule its camera
    // out.
    camera->object().SetActive(false);
    EXPECT_EQ(Camera::Main(world), nullptr);
    // The first camera also carries this tag, but its object is still inactive, so only this one
    // qualifies.
    other->SetTag("MainCamera");
    EXPECT_EQ(Camera::Main(world), other->GetComponent<Camera>());
}

}  // namespace
}  // namespace engine::test
