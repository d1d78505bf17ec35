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

TEST(BatchTest, EachCornerIsLitByItsFacesPlacedNormalWhateverThePlacing) {
    // Lit on the way into the frame: evenly placed things take the light from their own normals and
    // the sun turned their way; anything else (a squashed piece) places its normals first.
    struct Case {
        const char* name;
        Mat4 place;
    };
    const engine::Quat turn = engine::Quat::Euler(30, 50, 10);
    const Case cases[] = {
        {"as it is", Mat4{}},
        {"turned and moved", ModelMatrix({3, 1, -2}, turn, {1, 1, 1})},
        {"turned and scaled evenly", ModelMatrix({0, 2, 0}, turn, {2.5f, 2.5f, 2.5f})},
        {"mirrored and turned", ModelMatrix({}, turn, {-1.5f, 1.5f, 1.5f})},
        {"squashed and turned", ModelMatrix({}, turn, {1, 3, 0.4f})},
    };
    const Sunlight sun{engine::Vec3{0.3f, 1.0f, -0.6f}.Normalized(), 0.5f, 0.55f, {0.05f, 0.02f, 0, 0}};
    const engine::Color colour{0.8f, 0.5f, 0.25f, 1};
    const Mesh box = MakeBox();
    Batch baked;
    baked.Add(box, Mat4{}, colour);
    for (const Case& c : cases) {
        const engine::Vec3 middle{c.place.m[12], c.place.m[13], c.place.m[14]};
        const Seen seen{sun, middle + engine::Vec3{9, 11, -13}};
        for (bool fromBaked : {false, true}) {
            Batch frame = Batch::Unlit();
            if (fromBaked) {
                frame.Add(baked, c.place, &seen);
            } else {
                frame.Add(box, c.place, colour, &seen);
            }
            ASSERT_EQ(frame.triangleCount(), 2 * 3) << c.name;
            for (int t = 0; t < frame.triangleCount(); ++t) {
                const engine::Vec3 a = frame.corner(t, 0).at, b = frame.corner(t, 1).at,
                                   d = frame.corner(t, 2).at;
                engine::Vec3 n = engine::Cross(b - a, d - a).Normalized();
                if (engine::Dot(n, a - middle) < 0) {
                    n = n * -1;  // a box's faces look away from its middle
                }
                const engine::Color want = sun.Light(colour, n);
                for (int k = 0; k < 3; ++k) {
                    const auto got = frame.corner(t, k).colour;
                    const float wanted[3] = {want.r, want.g, want.b};
                    for (int ch = 0; ch < 3; ++ch) {
                        EXPECT_NEAR(got[static_cast<std::size_t>(ch)], wanted[ch] * 255, 1.0f)
                            << c.name << (fromBaked ? ", baked" : "") << ", triangle " << t << ", channel "
                            << ch;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace viewer::test
