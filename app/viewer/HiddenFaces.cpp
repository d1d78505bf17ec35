/*
 * Finds the triangles of a mesh that are not buried inside other, convex meshes. Each Solid turns
 * a placed mesh into planes facing outward, and Holds tests a point against them. TrianglesShown
 * places every triangle and drops those with all three corners inside one solid. The solids and
 * the tested mesh must be placed in the same space.
 */
#include "app/viewer/HiddenFaces.h"

#include <algorithm>
#include <cmath>

namespace viewer {
namespace {

// Column-major and affine: the translation sits in m[12..14], and the bottom row is ignored.
engine::Vec3 Placed(const Mat4& at, const float* p) {
    const float* m = at.m;
    return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

}  // namespace

Solid::Solid(const Mesh& mesh, const Mat4& at) {
    std::vector<engine::Vec3> corners;
    engine::Vec3 middle{};
    for (int i = 0; i < mesh.vertexCount(); ++i) {
        corners.push_back(Placed(at, &mesh.vertices[static_cast<std::size_t>(i) * 6]));
        middle = middle + corners.back();
    }
    // The max keeps an empty mesh from dividing by zero.
    middle = middle * (1.0f / static_cast<float>(std::max(1, mesh.vertexCount())));
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const engine::Vec3 a = corners[mesh.indices[t]], b = corners[mesh.indices[t + 1]],
                           c = corners[mesh.indices[t + 2]];
        engine::Vec3 n = engine::Cross(b - a, c - a);
        const float length = n.Length();
        // A triangle without area has no direction to normalise, so it gives no plane.
        if (length < 1e-9f) {
            continue;
        }
        n = n * (1 / length);
        // Convex: the middle is inside every face, whichever way a mirror turned the corners.
        if (engine::Dot(n, middle - a) > 0) {
            // For a face at x = 1 of a cube around the origin, a normal of (-1, 0, 0) is turned to
            // (1, 0, 0), and d becomes -1.
            n = n * -1;
        }
        planes_.push_back({n.x, n.y, n.z, -engine::Dot(n, a)});
    }
}

// A point must lie at least margin behind every plane: for that face and a margin of 0.01, x =
// 0.98 passes and 0.995 does not. No planes means nothing is held, or an empty solid would hide
// everything.
bool Solid::Holds(engine::Vec3 p, float margin) const {
    for (const Plane& q : planes_) {
        if (q.nx * p.x + q.ny * p.y + q.nz * p.z + q.d > -margin) {
            return false;
        }
    }
    return !planes_.empty();
}

std::vector<std::uint32_t> TrianglesShown(const Mesh& mesh, const Mat4& at,
                                          const std::vector<const Solid*>& solids, float margin) {
    std::vector<std::uint32_t> shown;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        engine::Vec3 p[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = Placed(at, &mesh.vertices[static_cast<std::size_t>(mesh.indices[t + k]) * 6]);
        }
        bool hidden = false;
        for (const Solid* s : solids) {
            // One solid must hold all three corners; being convex, it then holds the whole
            // triangle. A triangle spread over two solids is kept.
            if (s->Holds(p[0], margin) && s->Holds(p[1], margin) && s->Holds(p[2], margin)) {
                hidden = true;
                break;
            }
        }
        if (!hidden) {
            // The indices still refer to the mesh's full vertex array, with order and winding
            // unchanged.
            shown.insert(shown.end(), mesh.indices.begin() + static_cast<std::ptrdiff_t>(t),
                         mesh.indices.begin() + static_cast<std::ptrdiff_t>(t) + 3);
        }
    }
    return shown;
}

}  // namespace viewer
