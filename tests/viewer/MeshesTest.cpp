// The drawable shapes' meshes: closed where the shape is solid, with no triangle that has no area
// (a software rasteriser pays for every triangle it is sent, drawn or not).

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "app/viewer/Meshes.h"

namespace viewer::test {
namespace {

engine::Vec3 Corner(const Mesh& mesh, std::uint32_t i) {
    return {mesh.vertices[i * 6], mesh.vertices[i * 6 + 1], mesh.vertices[i * 6 + 2]};
}

// A corner's place rounded to a grid far finer than any piece, so that the seam's and the poles'
// repeated corners count as one.
std::tuple<long, long, long> Place(engine::Vec3 p) {
    return {std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f)};
}

TEST(MeshesTest, SolidsAreClosedAndNoTriangleLacksArea) {
    struct Case {
        const char* name;
        Mesh mesh;
        bool solid;
        int triangles;  // for the open ones: what the shape needs, no more
    };
    const Case cases[] = {
        {"box", MakeBox(), true, 0},
        {"sphere 7x5", MakeSphere(7, 5), true, 0},
        {"sphere 5x4", MakeSphere(5, 4), true, 0},
        {"capsule 12x8", MakeCapsule(12, 8), true, 0},
        {"cylinder 8", MakeCylinder(8), true, 0},
        {"cone 5", MakeCone(5), true, 0},
        {"disc 10", MakeDisc(10), false, 10},
        {"plane", MakePlane(), false, 2},
    };
    for (const Case& c : cases) {
        const Mesh& m = c.mesh;
        std::map<std::pair<std::tuple<long, long, long>, std::tuple<long, long, long>>, int> edges;
        for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            const engine::Vec3 a = Corner(m, m.indices[t]), b = Corner(m, m.indices[t + 1]),
                               d = Corner(m, m.indices[t + 2]);
            EXPECT_GT(engine::Cross(b - a, d - a).Length(), 1e-5f) << c.name << ", triangle " << t / 3;
            const engine::Vec3 corners[3] = {a, b, d};
            for (int k = 0; k < 3; ++k) {
                auto from = Place(corners[k]), to = Place(corners[(k + 1) % 3]);
                ++edges[{std::min(from, to), std::max(from, to)}];
            }
        }
        if (c.solid) {
            for (const auto& [edge, count] : edges) {
                EXPECT_EQ(count, 2) << c.name << ": an edge not shared by two faces";
            }
        } else {
            EXPECT_EQ(static_cast<int>(m.indices.size() / 3), c.triangles) << c.name;
        }
    }
}

TEST(MeshesTest, ACornerSharedByEverySliceIsOneVertex) {
    // A sphere's poles and a flat cap's centre are each one vertex: the triangles round them share
    // it. A cone's tip is not: each slice's side turns its own way there.
    struct Case {
        const char* name;
        Mesh mesh;
        engine::Vec3 point;
        int vertices;
    };
    const Case cases[] = {
        {"sphere 7x5, top", MakeSphere(7, 5), {0, 0.5f, 0}, 1},
        {"sphere 7x5, bottom", MakeSphere(7, 5), {0, -0.5f, 0}, 1},
        {"cylinder 8, top", MakeCylinder(8), {0, 0.5f, 0}, 1},
        {"disc 10, centre", MakeDisc(10), {0, 0, 0}, 1},
        {"cone 5, tip", MakeCone(5), {0, 0.5f, 0}, 5},
    };
    for (const Case& c : cases) {
        std::set<std::uint32_t> there;  // the vertices the triangles use at the point
        for (std::uint32_t i : c.mesh.indices) {
            if (Place(Corner(c.mesh, i)) == Place(c.point)) {
                there.insert(i);
            }
        }
        EXPECT_EQ(static_cast<int>(there.size()), c.vertices) << c.name;
    }
}

}  // namespace
}  // namespace viewer::test
