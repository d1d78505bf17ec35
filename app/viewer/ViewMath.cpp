/*
 * Builds the matrices a frame is seen through and tests world points and balls against them.
 * MakeView joins a camera's ViewMatrix and Perspective into one View; ProjectToWindow then uses
 * their product, while InView works from the two separately. Matrices are column-major, so the
 * element at a row and column is m[column * 4 + row], and a product applies its right-hand matrix
 * first.
 */
#include "app/viewer/ViewMath.h"

#include <cmath>

#include "engine/Camera.h"
#include "engine/SceneObject.h"

namespace viewer {

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) {
                s += m[k * 4 + row] * o.m[c * 4 + k];
            }
            r.m[c * 4 + row] = s;
        }
    }
    return r;
}

// The columns are the rotated, scaled axes and then the position. With no rotation, a scale of {2,
// 1, 1} gives a first column of 2, 0, 0, 0.
Mat4 ModelMatrix(engine::Vec3 position, engine::Quat rotation, engine::Vec3 scale) {
    engine::Vec3 x = rotation * engine::Vec3{scale.x, 0, 0};
    engine::Vec3 y = rotation * engine::Vec3{0, scale.y, 0};
    engine::Vec3 z = rotation * engine::Vec3{0, 0, scale.z};
    Mat4 r;
    float v[16] = {x.x, x.y, x.z, 0, y.x,        y.y,        y.z,        0,
                   z.x, z.y, z.z, 0, position.x, position.y, position.z, 1};
    for (int i = 0; i < 16; ++i) {
        r.m[i] = v[i];
    }
    return r;
}

// Inverts the eye's placement without a general inverse: a rotation's inverse is its transpose, so
// the axes become rows, and the dot products move the eye to the origin. A point 5 units straight
// ahead ends up at z = -5. The rotation must be of unit length.
Mat4 ViewMatrix(engine::Vec3 position, engine::Quat rotation) {
    engine::Vec3 right = rotation * engine::Vec3::Right();
    engine::Vec3 up = rotation * engine::Vec3::Up();
    engine::Vec3 fwd = rotation * engine::Vec3::Forward();
    // Rows: right, up, -forward (OpenGL looks down -z).
    Mat4 r;
    float v[16] = {right.x,
                   up.x,
                   -fwd.x,
                   0,
                   right.y,
                   up.y,
                   -fwd.y,
                   0,
                   right.z,
                   up.z,
                   -fwd.z,
                   0,
                   -engine::Dot(right, position),
                   -engine::Dot(up, position),
                   engine::Dot(fwd, position),
                   1};
    for (int i = 0; i < 16; ++i) {
        r.m[i] = v[i];
    }
    return r;
}

// f is the cotangent of half the angle, about 1.73 for 60 degrees. The near plane lands on depth
// -1 and the far one on 1, so the two distances must differ.
Mat4 Perspective(float fovYDegrees, float aspect, float nearClip, float farClip) {
    float f = 1.0f / std::tan(fovYDegrees * engine::kDegToRad * 0.5f);
    Mat4 r;
    // Mat4 starts as the identity, and its last 1 would spoil w, which has to be the depth alone.
    for (float& x : r.m) {
        x = 0;
    }
    r.m[0] = f / aspect;
    r.m[5] = f;
    r.m[10] = (farClip + nearClip) / (nearClip - farClip);
    r.m[11] = -1;
    r.m[14] = 2 * farClip * nearClip / (nearClip - farClip);
    return r;
}

View MakeView(const engine::Camera* camera, int width, int height) {
    View v;
    // A side of 0 would make the aspect 0 or divide by it.
    v.width = width > 0 ? width : 1;
    v.height = height > 0 ? height : 1;
    float aspect = static_cast<float>(v.width) / static_cast<float>(v.height);
    if (camera) {
        const engine::Transform& t = camera->object().transform();
        v.view = ViewMatrix(t.position(), t.rotation());
        v.eye = t.position();
        v.projection = Perspective(camera->fieldOfView, aspect, camera->nearClip, camera->farClip);
        v.nearClip = camera->nearClip;
        v.farClip = camera->farClip;
    } else {
        // No camera in the scene: look at the origin from above and behind.
        v.eye = {0, 12, -12};
        v.view = ViewMatrix(v.eye, engine::Quat::Euler(40, 0, 0));
        v.projection = Perspective(60, aspect, v.nearClip, v.farClip);
    }
    v.viewProjection = v.projection * v.view;
    return v;
}

engine::Vec3 ProjectToWindow(const View& view, engine::Vec3 p) {
    const float* m = view.viewProjection.m;
    float cx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    float cy = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    float cw = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    // At or behind the eye the division would blow up or mirror the point, so only the depth is
    // returned for the caller to check.
    if (cw <= 1e-6f) {
        return {0, 0, cw};
    }
    float w = static_cast<float>(view.width), h = static_cast<float>(view.height);
    // Clip y points up and window y down, hence the flipped sign. A point straight ahead lands on
    // (400, 300) in an 800 x 600 view.
    return {(cx / cw * 0.5f + 0.5f) * w, (0.5f - cy / cw * 0.5f) * h, cw};
}

bool InView(const View& view, engine::Vec3 c, float radius) {
    // In eye space the frustum's sides are the planes x * m0 = d and y * m5 = d at depth d in
    // front of the eye; a ball is out when it lies wholly beyond one of them.
    const float* m = view.view.m;
    const float x = m[0] * c.x + m[4] * c.y + m[8] * c.z + m[12];
    const float y = m[1] * c.x + m[5] * c.y + m[9] * c.z + m[13];
    const float d = -(m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14]);
    if (d + radius < view.nearClip || d - radius > view.farClip) {
        return false;
    }
    const float sx = view.projection.m[0], sy = view.projection.m[5];
    // The square roots turn the radius into the planes' unnormalised units. With sx = 1, d = 10
    // and radius 1, the ball stays in up to |x| of about 11.41. Near a corner, a ball just outside
    // can still pass.
    return std::fabs(x) * sx - d <= radius * std::sqrt(sx * sx + 1) &&
           std::fabs(y) * sy - d <= radius * std::sqrt(sy * sy + 1);
}

}  // namespace viewer
