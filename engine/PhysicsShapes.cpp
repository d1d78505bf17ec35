/*
 * Turns colliders into world-space shapes, then computes their bounds, pairwise contacts and ray
 * hits. Make reads the transform and settings once; the other functions work on the resulting
 * Shape alone, so they see a collider as it was when Make ran. Overlap and Ray pick a routine by
 * shape: boxes go through projections onto their axes, while spheres, capsules and circles are
 * treated as a segment with a radius. Flat shapes lie at z = 0 and use two axes. Contact normals
 * point from the second shape toward the first, so the helpers and the swap in Overlap must agree
 * on that.
 */
#include "engine/PhysicsShapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/SceneObject.h"

namespace engine::shapes {
namespace {

// Mostly compared with squared lengths, so a segment shorter than about 0.00003 counts as a point.
constexpr float kTiny = 1e-9f;

Vec3 Abs(Vec3 v) {
    return {std::abs(v.x), std::abs(v.y), std::abs(v.z)};
}
float MaxOf(Vec3 v) {
    return std::max(v.x, std::max(v.y, v.z));
}
float Comp(Vec3 v, int i) {
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}
Vec3 Unit(int i) {
    return i == 0 ? Vec3{1, 0, 0} : (i == 1 ? Vec3{0, 1, 0} : Vec3{0, 0, 1});
}

Vec3 ClosestOnSegment(Vec3 a, Vec3 b, Vec3 p) {
    Vec3 ab = b - a;
    float len2 = ab.SqrLength();
    // A zero-length segment would divide by zero below; either end is the answer.
    if (len2 < kTiny) {
        return a;
    }
    return a + ab * Clamp01(Dot(p - a, ab) / len2);
}

// Closest points between segments p1-q1 and p2-q2.
void ClosestSegmentSegment(Vec3 p1, Vec3 q1, Vec3 p2, Vec3 q2, Vec3& c1, Vec3& c2) {
    Vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    float a = d1.SqrLength(), e = d2.SqrLength(), f = Dot(d2, r);
    float s = 0, t = 0;
    if (a < kTiny && e < kTiny) {
        c1 = p1;
        c2 = p2;
        return;
    }
    // The first segment is a point, so s stays 0 and only t is projected.
    if (a < kTiny) {
        t = Clamp01(f / e);
    } else {
        float c = Dot(d1, r);
        if (e < kTiny) {
            s = Clamp01(-c / a);
        } else {
            float b = Dot(d1, d2);
            float denom = a * e - b * b;
            // For parallel segments denom is about 0 and many pairs are equally close, so s starts
            // at 0 and t follows from it.
            s = denom > kTiny ? Clamp01((b * f - c * e) / denom) : 0.0f;
            t = (b * s + f) / e;
            // Clamping t moves the point on the second segment, so s must be projected again from
            // that end or the pair would no longer be the closest.
            if (t < 0) {
                t = 0;
                s = Clamp01(-c / a);
            } else if (t > 1) {
                t = 1;
                s = Clamp01((b - c) / a);
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
}

// Signed distance from p to a box (negative inside) and the outward direction at the nearest surface.
float BoxDistance(const Shape& box, Vec3 p, int dims, Vec3& outward) {
    Vec3 d = p - box.center;
    float local[3], q[3];
    for (int i = 0; i < 3; ++i) {
        local[i] = i < dims ? Dot(d, box.axes[i]) : 0.0f;
        // q is how far p lies beyond each pair of faces, negative when between them. The axis
        // unused in 2D gets the lowest value, so it can't count as the nearest face.
        q[i] = i < dims ? std::abs(local[i]) - Comp(box.half, i) : -std::numeric_limits<float>::max();
    }
    float outside2 = 0;
    Vec3 out{};
    for (int i = 0; i < dims; ++i) {
        // Only axes on which p is past a face add to the distance. With half extents 1 and p at
        // local (4,5,0), q is (3,4,-1), so the distance is 5 and the direction (0.6,0.8,0).
        if (q[i] > 0) {
            outside2 += q[i] * q[i];
            out += box.axes[i] * (local[i] < 0 ? -q[i] : q[i]);
        }
    }
    if (outside2 > 0) {
        outward = out.Normalized();
        return std::sqrt(outside2);
    }
    // Inside, the nearest face has the q closest to zero. With half extents 1 and p at local
    // (0.9,0.2,0), q is (-0.1,-0.8,-1), giving -0.1 and the positive first axis.
    int best = 0;
    for (int i = 1; i < dims; ++i) {
        if (q[i] > q[best]) {
            best = i;
        }
    }
    outward = box.axes[best] * (local[best] < 0 ? -1.0f : 1.0f);
    return q[best];
}

// Box against a capsule (or sphere / circle): the deepest point of the segment, found by ternary
// search on the signed distance, which is convex along a segment.
std::optional<Contact> BoxRound(const Shape& box, const Shape& round, int dims, float slop) {
    Vec3 outward;
    auto at = [&](float t) { return round.a + (round.b - round.a) * t; };
    float lo = 0, hi = 1;
    // Each pass keeps two thirds of the interval, so 40 passes shrink it to about 1e-7 of the
    // segment. Spheres and circles have a zero-length segment and skip the search.
    if ((round.b - round.a).SqrLength() > kTiny) {
        for (int i = 0; i < 40; ++i) {
            float m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
            if (BoxDistance(box, at(m1), dims, outward) < BoxDistance(box, at(m2), dims, outward)) {
                hi = m2;
            } else {
                lo = m1;
            }
        }
    }
    Vec3 p = at((lo + hi) * 0.5f);
    float dist = BoxDistance(box, p, dims, outward);
    float depth = round.radius - dist;
    // A gap of up to slop still counts as a contact and is returned with a negative depth: with
    // slop 0.01, a gap of 0.005 gives depth -0.005.
    if (depth < -slop) {
        return std::nullopt;
    }
    // Normal from the round shape toward the box: the box is `a`.
    return Contact{-outward, depth, p - outward * dist};
}

std::optional<Contact> RoundRound(const Shape& s1, const Shape& s2, float slop) {
    Vec3 c1, c2;
    ClosestSegmentSegment(s1.a, s1.b, s2.a, s2.b, c1, c2);
    Vec3 d = c1 - c2;
    float dist = d.Length();
    float depth = s1.radius + s2.radius - dist;
    if (depth < -slop) {
        return std::nullopt;
    }
    // Coinciding points give no direction and would divide by zero, so a fixed one is used.
    Vec3 n = dist > 1e-6f ? d / dist : Vec3::Up();
    if (s1.kind == ColliderShape::Circle2D && dist <= 1e-6f) {
        n = {1, 0, 0};
    }
    // The point lies on the surface of s2. With radii 1 and 0.5 and a distance of 1.2, depth is
    // 0.3.
    return Contact{n, depth, c2 + n * s2.radius};
}

// Separating axes for two boxes: the minimum-overlap axis gives the push.
std::optional<Contact> BoxBox(const Shape& b1, const Shape& b2, int dims, float slop) {
    // At most 3 + 3 face axes and 9 edge cross products; 2D uses just the 4 face axes.
    Vec3 axes[15];
    int n = 0;
    for (int i = 0; i < dims; ++i) {
        axes[n++] = b1.axes[i];
        axes[n++] = b2.axes[i];
    }
    if (dims == 3) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                Vec3 c = Cross(b1.axes[i], b2.axes[j]);
                // Parallel edges have a cross product near zero, which can't be normalised; the
                // face axes already cover that case.
                if (c.SqrLength() > 1e-6f) {
                    axes[n++] = c.Normalized();
                }
            }
        }
    }
    Vec3 t = b1.center - b2.center;
    float bestDepth = std::numeric_limits<float>::max();
    Vec3 bestNormal{};
    for (int k = 0; k < n; ++k) {
        Vec3 l = axes[k];
        float r1 = 0, r2 = 0;
        for (int i = 0; i < dims; ++i) {
            // Half the length of each box's projection onto l.
            r1 += Comp(b1.half, i) * std::abs(Dot(b1.axes[i], l));
            r2 += Comp(b2.half, i) * std::abs(Dot(b2.axes[i], l));
        }
        float dist = Dot(t, l);
        float depth = r1 + r2 - std::abs(dist);
        // One axis with a gap wider than slop proves the boxes apart, so the rest need no test.
        if (depth < -slop) {
            return std::nullopt;
        }
        // The small margin keeps the earlier axis on near ties, so face axes win over edge axes
        // and rounding doesn't flip the normal between them.
        if (depth < bestDepth - 1e-6f) {
            bestDepth = depth;
            // The sign turns the axis from b2 toward b1. Two boxes of half extent 1 with centres
            // 1.5 apart on x have depth 0.5 on x and 2 on y, so the push is 0.5 along x.
            bestNormal = dist < 0 ? -l : l;
        }
    }
    // Reported point: where b2 comes nearest to b1's centre (the midpoint when that lies inside b2).
    Vec3 outward;
    float dist = BoxDistance(b2, b1.center, dims, outward);
    Vec3 point = dist > 0 ? b1.center - outward * dist : (b1.center + b2.center) * 0.5f;
    return Contact{bestNormal, bestDepth, point};
}

bool Is2D(ColliderShape k) {
    return k == ColliderShape::Box2D || k == ColliderShape::Circle2D;
}

}  // namespace

// The offset uses the signed scale, so a mirrored object mirrors its collider's centre, while
// sizes use the absolute scale and stay non-negative.
Shape Make(const Collider& c) {
    const Transform& t = c.transform();
    const Vec3 pos = t.position();
    const Quat rot = t.rotation();
    const Vec3 scale = Abs(t.lossyScale());
    Shape s;
    s.kind = c.shape();
    s.center = pos + rot * Scale(t.lossyScale(), c.center);
    switch (c.shape()) {
        case ColliderShape::Box: {
            const auto& box = static_cast<const BoxCollider&>(c);
            for (int i = 0; i < 3; ++i) {
                s.axes[i] = rot * Unit(i);
            }
            s.half = Scale(Abs(box.size), scale) * 0.5f;
            break;
        }
        case ColliderShape::Sphere: {
            const auto& sphere = static_cast<const SphereCollider&>(c);
            s.radius = std::abs(sphere.radius) * MaxOf(scale);
            s.a = s.b = s.center;
            break;
        }
        case ColliderShape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            const int axis = std::clamp(cap.direction, 0, 2);
            float radial = 0;
            for (int i = 0; i < 3; ++i) {
                if (i != axis) {
                    radial = std::max(radial, Comp(scale, i));
                }
            }
            s.radius = std::abs(cap.radius) * radial;
            // Height includes both caps, so it can't be less than the diameter; at that limit the
            // segment has no length and the capsule is a sphere. Radius 0.5 and height 2 at scale
            // 1 put the ends 0.5 either side of the centre.
            const float height = std::max(std::abs(cap.height) * Comp(scale, axis), 2 * s.radius);
            const Vec3 along = rot * Unit(axis) * (height * 0.5f - s.radius);
            s.a = s.center - along;
            s.b = s.center + along;
            break;
        }
        case ColliderShape::Box2D: {
            const auto& box = static_cast<const BoxCollider2D&>(c);
            Vec3 x = rot * Vec3::Right();
            Vec3 u = Vec3{x.x, x.y, 0}.Normalized();
            // A unit vector has squared length 1, so a value below 0.5 means the rotated x axis
            // had no usable part in the x-y plane.
            if (u.SqrLength() < 0.5f) {
                u = {1, 0, 0};
            }
            s.axes[0] = u;
            s.axes[1] = {-u.y, u.x, 0};
            s.axes[2] = {0, 0, 1};
            s.half = {std::abs(box.size.x) * scale.x * 0.5f, std::abs(box.size.y) * scale.y * 0.5f, 0};
            s.center.z = 0;
            break;
        }
        case ColliderShape::Circle2D: {
            const auto& circle = static_cast<const CircleCollider2D&>(c);
            s.radius = std::abs(circle.radius) * std::max(scale.x, scale.y);
            // Must come before the segment ends are copied from the centre, or they would keep the
            // old z.
            s.center.z = 0;
            s.a = s.b = s.center;
            break;
        }
    }
    return s;
}

Bounds BoundsOf(const Shape& s) {
    Vec3 ext{};
    Vec3 lo{}, hi{};
    if (s.isBox()) {
        for (int j = 0; j < 3; ++j) {
            // Each box axis adds its reach along x, y and z. A square of half extent 1 turned by
            // 45 degrees reaches 0.707 + 0.707, about 1.41, on x.
            ext += Abs(s.axes[j]) * Comp(s.half, j);
        }
        lo = s.center - ext;
        hi = s.center + ext;
    } else {
        const Vec3 r{s.radius, s.radius, s.radius};
        lo = Vec3{std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y), std::min(s.a.z, s.b.z)} - r;
        hi = Vec3{std::max(s.a.x, s.b.x), std::max(s.a.y, s.b.y), std::max(s.a.z, s.b.z)} + r;
    }
    if (Is2D(s.kind)) {
        lo.z = hi.z = 0;
    }
    return {lo, hi};
}

std::optional<Contact> Overlap(const Shape& a, const Shape& b, float slop) {
    const int dims = Is2D(a.kind) ? 2 : 3;
    if (a.isBox() && b.isBox()) {
        return BoxBox(a, b, dims, slop);
    }
    if (a.isBox()) {
        return BoxRound(a, b, dims, slop);
    }
    if (b.isBox()) {
        auto c = BoxRound(b, a, dims, slop);
        if (c) {
            // BoxRound takes the box as the first shape; here the box is b, so the normal is
            // flipped to point toward a.
            c->normal = -c->normal;
        }
        return c;
    }
    return RoundRound(a, b, slop);
}

namespace {

// Clips the ray to the slab between each pair of faces and keeps the latest entry and earliest
// exit; it misses once entry passes exit. From x = -5 along +x at a box of half extent 1, entry is
// 4, exit is 6 and the normal is -x.
std::optional<RayHit> RayBox(const Shape& s, Vec3 origin, Vec3 dir, float maxDistance) {
    Vec3 d = origin - s.center;
    float enter = -std::numeric_limits<float>::max(), exit = std::numeric_limits<float>::max();
    int enterAxis = 0;
    float enterSign = 1;
    for (int i = 0; i < 3; ++i) {
        float o = Dot(d, s.axes[i]);
        float v = Dot(dir, s.axes[i]);
        float h = Comp(s.half, i);
        // Parallel to this pair of faces: the division below would fail, and the ray either misses
        // or is never limited by them.
        if (std::abs(v) < kTiny) {
            if (std::abs(o) > h) {
                return std::nullopt;
            }
            continue;
        }
        float t1 = (-h - o) / v, t2 = (h - o) / v;
        float sign = -1;
        if (t1 > t2) {
            // Travelling against the axis, the ray meets the positive face first, so the normal's
            // sign changes with the swap.
            std::swap(t1, t2);
            sign = 1;
        }
        if (t1 > enter) {
            enter = t1;
            enterAxis = i;
            enterSign = sign;
        }
        exit = std::min(exit, t2);
        if (enter > exit) {
            return std::nullopt;
        }
    }
    if (enter < 0 || enter > maxDistance) {
        return std::nullopt;  // behind, inside, or beyond the ray's length
    }
    return RayHit{enter, s.axes[enterAxis] * enterSign};
}

// Ray against a sphere of radius r at c; the origin is known to be outside.
std::optional<float> RaySphere(Vec3 origin, Vec3 dir, Vec3 c, float r) {
    Vec3 oc = origin - c;
    float b = Dot(oc, dir);
    float h = b * b - (oc.SqrLength() - r * r);
    if (h < 0) {
        return std::nullopt;
    }
    float t = -b - std::sqrt(h);
    return t >= 0 ? std::optional<float>(t) : std::nullopt;
}

// Takes the earliest hit among the cylinder's side and the two end spheres. The part of a sphere
// hidden in the cylinder can't win wrongly, as a ray from outside reaches the side first.
std::optional<RayHit> RayCapsule(const Shape& s, Vec3 origin, Vec3 dir, float maxDistance) {
    if ((origin - ClosestOnSegment(s.a, s.b, origin)).SqrLength() < s.radius * s.radius) {
        return std::nullopt;  // starts inside
    }
    std::optional<float> best;
    Vec3 ba = s.b - s.a;
    float baba = ba.SqrLength();
    if (baba > kTiny) {
        // The side of the cylinder between the end caps.
        Vec3 oa = origin - s.a;
        float bard = Dot(ba, dir), baoa = Dot(ba, oa);
        float qa = baba - bard * bard;
        float qb = baba * Dot(dir, oa) - baoa * bard;
        float qc = baba * oa.SqrLength() - baoa * baoa - s.radius * s.radius * baba;
        float h = qb * qb - qa * qc;
        // qa is near 0 when the ray runs along the axis; it can then only enter through an end
        // sphere.
        if (qa > kTiny && h >= 0) {
            float t = (-qb - std::sqrt(h)) / qa;
            // Position along the axis scaled by the segment's squared length, so between 0 and
            // baba the hit lies between the ends.
            float y = baoa + t * bard;
            if (t >= 0 && y > 0 && y < baba) {
                best = t;
            }
        }
    }
    for (Vec3 end : {s.a, s.b}) {
        if (auto t = RaySphere(origin, dir, end, s.radius); t && (!best || *t < *best)) {
            best = t;
        }
    }
    if (!best || *best > maxDistance) {
        return std::nullopt;
    }
    Vec3 p = origin + dir * *best;
    return RayHit{*best, (p - ClosestOnSegment(s.a, s.b, p)).Normalized()};
}

}  // namespace

// Flat shapes are never hit, whatever the ray.
std::optional<RayHit> Ray(const Shape& s, Vec3 origin, Vec3 direction, float maxDistance) {
    if (Is2D(s.kind)) {
        return std::nullopt;
    }
    return s.isBox() ? RayBox(s, origin, direction, maxDistance)
                     : RayCapsule(s, origin, direction, maxDistance);
}

}  // namespace engine::shapes
