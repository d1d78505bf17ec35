#include "app/viewer/Meshes.h"

#include <cmath>

#include "engine/Math.h"

namespace viewer {
namespace {

void Put(Mesh& mesh, engine::Vec3 p, engine::Vec3 n) {
    mesh.vertices.insert(mesh.vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
}

// A lathed surface: rings of (radius, height) from bottom to top, with outward normals (nr, ny).
struct Ring {
    float radius, y, nr, ny;
};

void Lathe(Mesh& mesh, const std::vector<Ring>& rings, int slices) {
    for (std::size_t i = 0; i + 1 < rings.size(); ++i) {
        const Ring& a = rings[i];
        const Ring& b = rings[i + 1];
        for (int s = 0; s < slices; ++s) {
            float t0 = 2 * engine::kPi * static_cast<float>(s) / static_cast<float>(slices);
            float t1 = 2 * engine::kPi * static_cast<float>(s + 1) / static_cast<float>(slices);
            auto vert = [&](const Ring& r, float t) {
                float c = std::cos(t), si = std::sin(t);
                Put(mesh, {r.radius * c, r.y, r.radius * si},
                    engine::Vec3{r.nr * c, r.ny, r.nr * si}.Normalized());
            };
            vert(a, t0);
            vert(b, t0);
            vert(b, t1);
            vert(a, t0);
            vert(b, t1);
            vert(a, t1);
        }
    }
}

std::vector<Ring> SphereRings(int stacks, float radius, float yScale, float yOffset, float from, float to) {
    std::vector<Ring> rings;
    for (int i = 0; i <= stacks; ++i) {
        float phi = from + (to - from) * static_cast<float>(i) / static_cast<float>(stacks);
        float c = std::cos(phi), s = std::sin(phi);
        rings.push_back({radius * c, yOffset + radius * s * yScale, c, s});
    }
    return rings;
}

}  // namespace

Mesh MakeBox() {
    Mesh mesh;
    const engine::Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (engine::Vec3 n : normals) {
        // Two axes spanning the face.
        engine::Vec3 u = std::fabs(n.y) > 0.5f ? engine::Vec3{1, 0, 0} : engine::Vec3{0, 1, 0};
        engine::Vec3 v = engine::Cross(n, u);
        engine::Vec3 c = n * 0.5f;
        engine::Vec3 p00 = c - u * 0.5f - v * 0.5f, p10 = c + u * 0.5f - v * 0.5f;
        engine::Vec3 p11 = c + u * 0.5f + v * 0.5f, p01 = c - u * 0.5f + v * 0.5f;
        for (engine::Vec3 p : {p00, p10, p11, p00, p11, p01}) {
            Put(mesh, p, n);
        }
    }
    return mesh;
}

Mesh MakeSphere(int slices, int stacks) {
    Mesh mesh;
    Lathe(mesh, SphereRings(stacks, 0.5f, 1, 0, -engine::kPi / 2, engine::kPi / 2), slices);
    return mesh;
}

Mesh MakeCapsule(int slices, int stacks) {
    // Unit-diameter caps on a cylinder of height 1 over a total height of 2, squashed to height 1.
    std::vector<Ring> rings = SphereRings(stacks / 2, 0.5f, 0.5f, -0.25f, -engine::kPi / 2, 0);
    std::vector<Ring> top = SphereRings(stacks / 2, 0.5f, 0.5f, 0.25f, 0, engine::kPi / 2);
    rings.insert(rings.end(), top.begin(), top.end());
    Mesh mesh;
    Lathe(mesh, rings, slices);
    return mesh;
}

Mesh MakePlane() {
    Mesh mesh;
    engine::Vec3 up{0, 1, 0};
    for (engine::Vec3 p :
         {engine::Vec3{-0.5f, 0, -0.5f}, engine::Vec3{-0.5f, 0, 0.5f}, engine::Vec3{0.5f, 0, 0.5f},
          engine::Vec3{-0.5f, 0, -0.5f}, engine::Vec3{0.5f, 0, 0.5f}, engine::Vec3{0.5f, 0, -0.5f}}) {
        Put(mesh, p, up);
    }
    return mesh;
}

Mesh MakeCylinder(int slices) {
    Mesh mesh;
    Lathe(mesh, {{0, -0.5f, 0, -1}, {0.5f, -0.5f, 0, -1}, {0.5f, -0.5f, 1, 0}, {0.5f, 0.5f, 1, 0},
                 {0.5f, 0.5f, 0, 1}, {0, 0.5f, 0, 1}},
          slices);
    return mesh;
}

Mesh MakeCone(int slices) {
    Mesh mesh;
    Lathe(mesh, {{0, -0.5f, 0, -1}, {0.5f, -0.5f, 0, -1}, {0.5f, -0.5f, 0.9f, 0.45f}, {0, 0.5f, 0.9f, 0.45f}},
          slices);
    return mesh;
}

Mesh MakeDisc(int slices) {
    Mesh mesh;
    Lathe(mesh, {{0, 0, 0, 1}, {0.5f, 0, 0, 1}}, slices);
    return mesh;
}

Mesh MakeMesh(engine::ShapeKind kind) {
    switch (kind) {
        case engine::ShapeKind::Box:
            return MakeBox();
        case engine::ShapeKind::Sphere:
            return MakeSphere(20, 14);
        case engine::ShapeKind::Capsule:
            return MakeCapsule(20, 14);
        case engine::ShapeKind::Plane:
            return MakePlane();
    }
    return MakeBox();
}

}  // namespace viewer
