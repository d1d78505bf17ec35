// Which triangles of a piece another solid piece hides: only those wholly inside it, whatever the
// solid's placing; what only touches its faces stays.

#include <gtest/gtest.h>

#include "app/viewer/HiddenFaces.h"
#include "app/viewer/Meshes.h"

namespace viewer::test {
namespace {

TEST(HiddenFacesTest, OnlyTrianglesWhollyInsideASolidAreLeftOut) {
    const Mesh box = MakeBox(), ball = MakeSphere(7, 5);
    const engine::Quat turn = engine::Quat::Euler(20, 35, 0);
    struct Case {
        const char* name;
        const Mesh& mesh;
        Mat4 at;       // the piece tested
        Mat4 solidAt;  // a unit box around the origin, placed
        int shown;     // of its triangles
    };
    const Mat4 big = ModelMatrix({}, engine::Quat::Identity(), {2, 2, 2});
    const Case cases[] = {
        {"a small box inside", box, ModelMatrix({0.2f, 0, 0}, turn, {0.5f, 0.5f, 0.5f}), big, 0},
        // Its end inside is hidden (two triangles); its sides reach out, or touch the solid's face, and stay.
        {"a box half out", box, ModelMatrix({1, 0, 0}, engine::Quat::Identity(), {1, 0.5f, 0.5f}), big, 10},
        {"a box lying on the solid's face from inside", box,
         ModelMatrix({0.75f, 0, 0}, engine::Quat::Identity(), {0.5f, 0.5f, 0.5f}), big, 10},
        {"a box beside it", box, ModelMatrix({3, 0, 0}, engine::Quat::Identity(), {1, 1, 1}), big, 12},
        {"a ball inside a turned, mirrored solid", ball, ModelMatrix({}, turn, {0.8f, 0.8f, 0.8f}),
         ModelMatrix({}, turn, {-1, 1, 1}), 0},
        {"a ball bigger than the solid", ball, ModelMatrix({}, engine::Quat::Identity(), {3, 3, 3}), big,
         static_cast<int>(ball.indices.size() / 3)},
    };
    for (const Case& c : cases) {
        const Solid solid(box, c.solidAt);
        const std::vector<std::uint32_t> shown = TrianglesShown(c.mesh, c.at, {&solid}, 0.02f);
        EXPECT_EQ(static_cast<int>(shown.size() / 3), c.shown) << c.name;
    }
}

TEST(HiddenFacesTest, ASolidHoldsWhatIsInsideItByTheMarginOnly) {
    const Solid ball(MakeSphere(7, 5), ModelMatrix({1, 0, 0}, engine::Quat::Identity(), {2, 2, 2}));
    struct Case {
        engine::Vec3 p;
        bool held;
    };
    const Case cases[] = {
        {{1, 0, 0}, true}, {{1.5f, 0.2f, 0}, true}, {{1, 0.99f, 0}, false}, {{-0.5f, 0, 0}, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ball.Holds(c.p, 0.02f), c.held) << c.p.x << ", " << c.p.y;
    }
}

}  // namespace
}  // namespace viewer::test
