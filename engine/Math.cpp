/*
 * Builds a quaternion from a viewing direction, turns one back into Euler angles, and measures and
 * interpolates between two. RotateTowards takes the full turn from Angle and has Slerp cover the
 * allowed part of it. The quaternions passed in are expected to have unit length.
 */
#include "engine/Math.h"

#include <algorithm>

namespace engine {

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = forward.Normalized();
    if (f.SqrLength() < 1e-12f) {
        return Identity();
    }
    Vec3 r = Cross(up, f);
    if (r.SqrLength() < 1e-12f) {
        // Looking straight along `up`: any right axis perpendicular to it will do.
        r = Cross(Vec3::Forward(), f);
        if (r.SqrLength() < 1e-12f) {
            r = Vec3::Right();
        }
    }
    r = r.Normalized();
    Vec3 u = Cross(f, r);
    // Columns of the rotation matrix are r, u, f.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    // Each branch takes its root from a component well away from zero, which keeps the divisions
    // stable. Looking along -z gives trace -1, so the m11 branch runs with s = 4 and yields (0, 1,
    // 0, 0).
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

Vec3 Quat::EulerAngles() const {
    // Inverse of Euler(): q = yaw(y) * pitch(x) * roll(z).
    float sinPitch = 2.0f * (w * x - y * z);
    // Rounding can carry the sine just past 1, where asin gives NaN.
    sinPitch = Clamp(sinPitch, -1.0f, 1.0f);
    float pitch = std::asin(sinPitch);
    float yaw = 0, roll = 0;
    if (std::abs(sinPitch) < 0.9999f) {
        yaw = std::atan2(2.0f * (w * y + x * z), 1.0f - 2.0f * (x * x + y * y));
        roll = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (x * x + z * z));
    } else {
        // Near a pitch of 90 or -90 degrees, yaw and roll turn about the same axis, so roll stays
        // 0 and yaw carries the whole turn.
        yaw = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z));
    }
    auto wrap = [](float rad) {
        float d = std::fmod(rad * kRadToDeg, 360.0f);
        return d < 0 ? d + 360.0f : d;
    };
    return {wrap(pitch), wrap(yaw), wrap(roll)};
}

float Angle(Quat a, Quat b) {
    // q and -q are the same rotation, hence the absolute value.
    float d = std::abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.0f * std::acos(std::min(d, 1.0f)) * kRadToDeg;
}

Quat Slerp(Quat a, Quat b, float t) {
    t = Clamp01(t);
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // Negating b keeps its rotation but makes the blend take the shorter way round.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // For nearly equal rotations sin(theta) nears 0, so a normalised straight blend avoids
    // dividing by it.
    if (d > 0.9995f) {
        return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    a.w + (b.w - a.w) * t}
            .Normalized();
    }
    float theta = std::acos(d);
    float s = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / s;
    float wb = std::sin(t * theta) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

Quat RotateTowards(Quat from, Quat to, float maxDegrees) {
    float angle = Angle(from, to);
    // Keeps a zero angle out of the division below. At 90 degrees apart with a limit of 30, t is
    // 1/3.
    if (angle < 1e-4f) {
        return to;
    }
    return Slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

}  // namespace engine
