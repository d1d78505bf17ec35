// What a batch keeps of a solid model seen from an eye: the faces turned toward it, whatever the
// model's placement; no window is needed to gather triangles.

#include <gtest/gtest.h>

#include "app/viewer/Batch.h"
#include "app/viewer/Meshes.h"

namespace viewer::test {
namespace {

TEST(BatchTest, AModelSeenFromAnEyeKeepsOnlyTheFacesTurnedTowardIt) {
    const Mat4 flat = ModelMatrix({0, 1, 0}, engine::Quat::Identity(), {30, 2, 0.5f});  // a long low wall
    struct Case {
        const char* name;
        Mat4 place;
        engine::Vec3 eye;
        int faces;
    };
    const Case cases[] = {
        {"straight ahead", Mat4{}, {0, 0, -10}, 1},
        {"from a corner above", Mat4{}, {10, 10, -10}, 3},
        {"from above, level with a side", Mat4{}, {0, 10, 0}, 1},
        // Its top and its near side; the eye is between its ends.
        {"a long wall from a camera above and beside it", flat, {5, 12, -8}, 2},
        {"the same wall from past its end", flat, {20, 12, -8}, 3},
        {"mirrored, from a corner above",
         ModelMatrix({}, engine::Quat::Identity(), {-1, 1, 1}),
         {10, 10, -10},
         3},
        {"from inside it", Mat4{}, {0, 0, 0}, 0},
    };
    const Mesh box = MakeBox();
    Batch baked;
    baked.Add(box, Mat4{}, {1, 1, 1, 1});
    for (const Case& c : cases) {
        Batch batch;
        const Seen seen{Sunlight{{0, 1, 0}, 0.5f, 0.5f, {}}, c.eye};
        batch.Add(box, c.place, {1, 1, 1, 1}, &seen);
        EXPECT_EQ(batch.triangleCount(), 2 * c.faces) << c.name;
        // The same box baked first, seen from each eye in turn, keeps the same faces.
        Batch again;
        again.Add(baked, c.place, &seen);
        EXPECT_EQ(again.triangleCount(), 2 * c.faces) << c.name << ", baked";
        // Its far side (an outline's) is every other face, and all of it from inside.
        Batch far;
        far.AddFarSide(baked, c.place, c.eye);
        EXPECT_EQ(far.triangleCount(), 2 * (c.faces == 0 ? 6 : 6 - c.faces)) << c.name << ", far side";
    }
}

TEST(BatchTest, ABakedBatchMadeAgainIsSeenAsItIsNow) {
    // A baked batch keeps its faces between frames; refilled, it must be seen by its new faces.
    const Mesh box = MakeBox();
    Batch baked;
    baked.Add(box, Mat4{}, {1, 1, 1, 1});
    const Seen ahead{Sunlight{{0, 1, 0}, 0.5f, 0.5f, {}}, {0, 0, -10}};
    Batch frame;
    frame.Add(baked, Mat4{}, &ahead);
    ASSERT_EQ(frame.triangleCount(), 2);
    // The same count of triangles, now a box turned to show the eye a corner: three faces.
    baked.Clear();
    baked.Add(box, ModelMatrix({}, engine::Quat::Euler(35, 45, 0), {1, 1, 1}), {1, 1, 1, 1});
    frame.Clear();
    frame.Add(baked, Mat4{}, &ahead);
    EXPECT_EQ(frame.triangleCount(), 2 * 3);
}

TEST(BatchTest, BakedModelsPlacedInTheFrameAreCulledInTheirPlace) {
    // A model baked about its own origin, then placed far off: the eye test uses where it stands.
    Batch model;
    model.Add(MakeBox(), Mat4{}, {1, 0, 0, 1});
    Batch frame;
    const Seen seen{Sunlight{{0, 1, 0}, 0.5f, 0.5f, {}}, {100, 0, 0}};
    frame.Add(model, ModelMatrix({100, 0, 10}, engine::Quat::Identity(), {1, 1, 1}), &seen);
    EXPECT_EQ(frame.triangleCount(), 2);
    // Unseen, everything stays.
    frame.Add(model, Mat4{});
    EXPECT_EQ(frame.triangleCount(), 2 + 12);
}

}  // namespace
}  // namespace viewer::test
