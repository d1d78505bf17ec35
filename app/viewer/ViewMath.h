#pragma once
// 4x4 matrices for the viewer's 3D view: model, view and projection in OpenGL's column-major
// layout, and the projection of a world point to window pixels.

#include "engine/Math.h"

namespace engine {
class Camera;
}

namespace viewer {

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Mat4 operator*(const Mat4& o) const;
};

// Translation * rotation * scale, in world (left-handed, y up, z forward) units.
Mat4 ModelMatrix(engine::Vec3 position, engine::Quat rotation, engine::Vec3 scale);
// World to OpenGL eye space for an eye at `position` looking along `rotation`'s forward; the
// mirror from the world's left-handed axes to OpenGL's right-handed ones happens here.
Mat4 ViewMatrix(engine::Vec3 position, engine::Quat rotation);
Mat4 Perspective(float fovYDegrees, float aspect, float nearClip, float farClip);

// What a frame is seen through: the camera's view and projection for a window size.
struct View {
    Mat4 view;
    Mat4 projection;
    Mat4 viewProjection;
    engine::Vec3 eye;
    int width = 1, height = 1;
    float nearClip = 0.3f, farClip = 1000;
};

View MakeView(const engine::Camera* camera, int width, int height);

// Window pixels of a world point, origin top-left; z is the distance in front of the eye
// (not positive: behind the eye, nothing to draw).
engine::Vec3 ProjectToWindow(const View& view, engine::Vec3 world);

// Whether any of the ball of `radius` about `centre` (world units) lies inside the view's frustum.
bool InView(const View& view, engine::Vec3 centre, float radius);

}  // namespace viewer
