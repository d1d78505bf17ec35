#pragma once
// A perspective camera: projections between the world and the screen, and the pointer ray.

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

struct Ray {
    Vec3 origin{};
    Vec3 direction{0, 0, 1};
};

class Camera : public Component {
  public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000;
    float pixelWidth = 1280;
    float pixelHeight = 720;
    Color background{0.45f, 0.62f, 0.8f, 1};

    // The camera tagged "MainCamera", or null.
    static Camera* Main(World& world);

    // Screen point (pixels, origin bottom-left, z = distance in front of the camera) to world.
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    // World point to screen (pixels, origin bottom-left; z = distance in front of the camera).
    Vec3 WorldToScreenPoint(Vec3 world) const;
    Ray ScreenPointToRay(Vec2 screen) const;
};

}  // namespace engine
