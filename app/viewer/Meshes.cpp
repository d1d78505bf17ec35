#include "app/viewer/Meshes.h"

#include <cmath>
#include <cstdint>

#include "engine/Math.h"

namespace viewer {
namespace {

std::uint32_t Put(Mesh& mesh, engine::Vec3 p, engine::Vec3 n) {
    mesh.vertices.insert(mesh.vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
    return static_cast<std::uint32_t>(mesh.vertexCount() - 1);
}

// A lathed surface: rings of (radius, height) from bottom to top, with outward normals (nr, ny).
struct Ring {
    float radius, y, nr, ny;
};

// A ring this small is a point (a pole, the centre of a cap).
constexpr float kPointRadius = 1e-6f;

// Each ring is a row of shared vertices (the seam repeated so its normals stay smooth); a band
// between two rings at the same place (a crease) draws nothing and is left out, and so is each
// band triangle with two corners on a ring that is a point: it has no area, but a software
// rasteriser still transforms, sets up and bins it.
void Lathe(Mesh& mesh, const std::vector<Ring>& rings, int slices) {
    std::vector<std::uint32_t> first;
    // A point whose normal points along the axis (a sphere's pole, a flat cap's centre) is one
    // vertex: its copies would be the same corner, each fetched and shaded again.
    std::vector<bool> single;
    for (const Ring& r : rings) {
        first.push_back(static_cast<std::uint32_t>(mesh.vertexCount()));
        single.push_back(std::fabs(r.radius) < kPointRadius && std::fabs(r.nr) < kPointRadius);
        for (int s = 0; s <= (single.back() ? 0 : slices); ++s) {
            float t = 2 * engine::kPi * static_cast<float>(s) / static_cast<float>(slices);
            float c = std::cos(t), si = std::sin(t);
            Put(mesh, {r.radius * c, r.y, r.radius * si},
                engine::Vec3{r.nr * c, r.ny, r.nr * si}.Normalized());
        }
    }
    for (std::size_t i = 0; i + 1 < rings.size(); ++i) {
        if (rings[i].radius == rings[i + 1].radius && rings[i].y == rings[i + 1].y) {
            continue;
        }
        const bool fromPoint = std::fabs(rings[i].radius) < kPointRadius,
                   toPoint = std::fabs(rings[i + 1].radius) < kPointRadius;
        for (int s = 0; s < slices; ++s) {
            const auto at = [&](std::size_t ring, int slice) {
                return first[ring] + (single[ring] ? 0u : static_cast<std::uint32_t>(slice));
            };
            const std::uint32_t a0 = at(i, s), a1 = at(i, s + 1), b0 = at(i + 1, s), b1 = at(i + 1, s + 1);
            if (!toPoint) {
                mesh.indices.insert(mesh.indices.end(), {a0, b0, b1});
            }
            if (!fromPoint) {
                mesh.indices.insert(mesh.indices.end(), {a0, b1, a1});
            }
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
        std::uint32_t p00 = Put(mesh, c - u * 0.5f - v * 0.5f, n),
                      p10 = Put(mesh, c + u * 0.5f - v * 0.5f, n);
        std::uint32_t p11 = Put(mesh, c + u * 0.5f + v * 0.5f, n),
                      p01 = Put(mesh, c - u * 0.5f + v * 0.5f, n);
        mesh.indices.insert(mesh.indices.end(), {p00, p10, p11, p00, p11, p01});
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
    std::uint32_t a = Put(mesh, {-0.5f, 0, -0.5f}, up), b = Put(mesh, {-0.5f, 0, 0.5f}, up);
    std::uint32_t c = Put(mesh, {0.5f, 0, 0.5f}, up), d = Put(mesh, {0.5f, 0, -0.5f}, up);
    mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
    return mesh;
}

Mesh MakeCylinder(int slices) {
    Mesh mesh;
    Lathe(mesh,
          {{0, -0.5f, 0, -1},
           {0.5f, -0.5f, 0, -1},
           {0.5f, -0.5f, 1, 0},
           {0.5f, 0.5f, 1, 0},
           {0.5f, 0.5f, 0, 1},
           {0, 0.5f, 0, 1}},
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
            return MakeSphere(16, 10);
        case engine::ShapeKind::Capsule:
            return MakeCapsule(16, 10);
        case engine::ShapeKind::Plane:
            return MakePlane();
    }
    return MakeBox();
}

}  // namespace viewer
