/*
 * Pins down how a JSON level text becomes a LevelLayout, and what the shipped levels must hold.
 * Good texts are parsed to check given values against defaults, and a table of bad ones checks
 * that a refusal carries both the file name and the faulty field. Files are then written, changed
 * and read again through the file and directory loaders. The last tests load the shipped directory
 * and build each level in a world of its own to measure it against its ground.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "content/AssetsDir.h"
#include "content/LevelLoader.h"
#include "content/TemplatesLevel.h"
#include "engine/Effects.h"
#include "tests/platform/TempDir.h"

namespace content::test {
namespace {

// The smallest useful layout with one box, gun and wall. It leaves out the soldier's range and
// fire rate and the gun's range on purpose, so that their defaults show, and has no sweepers.
// Tests below also rely on its name being "L".
const char* const kGood = R"({"name": "L", "boxes": [{"tag": "EnemyBox", "x": 0, "z": 10,
  "soldier": {"health": 20}}], "guns": [{"x": 0, "z": 50, "facing": 180, "health": 30, "fireRate": 1.5}],
  "walls": [{"x": -15, "z": 20, "width": 1, "depth": 60}]})";

TEST(LevelLoader, ReadsEveryFieldAndFillsDefaults) {
    LayoutResult r = ParseLayout(kGood, "good.json");
    // Asserted, not expected, since the next line dereferences the layout; a refusal prints the
    // loader's own message instead.
    ASSERT_TRUE(r.layout) << r.error;
    const LevelLayout& l = *r.layout;
    EXPECT_EQ(l.name, "L");
    ASSERT_EQ(l.boxes.size(), 1u);
    ASSERT_TRUE(l.boxes[0].soldier);
    EXPECT_EQ(l.boxes[0].soldier->health, 20);
    EXPECT_FLOAT_EQ(l.boxes[0].soldier->range, 25);
    EXPECT_FLOAT_EQ(l.boxes[0].soldier->fireRate, 1);
    ASSERT_EQ(l.guns.size(), 1u);
    EXPECT_FLOAT_EQ(l.guns[0].fireRate, 1.5f);
    EXPECT_FLOAT_EQ(l.guns[0].range, 25);
    ASSERT_EQ(l.walls.size(), 1u);
    EXPECT_FLOAT_EQ(l.walls[0].depth, 60);
}

TEST(LevelLoader, ReadsBladesWithTheirDefaultsAndAFileWithoutThem) {
    // The first blade gives just its place and run, so speed, width and hits must come out as 6, 3
    // and 4. The second sets all three to other values, which shows that a given value wins over
    // the default.
    LayoutResult r = ParseLayout(R"({"name":"L","boxes":[{"tag":"Enemy","x":0,"z":1}],"guns":[],"walls":[],
      "sweepers":[{"z":40,"fromX":-12,"toX":12},{"z":80,"fromX":-5,"toX":9,"speed":3,"width":2,"hits":6}]})",
                                 "blades.json");
    ASSERT_TRUE(r.layout) << r.error;
    ASSERT_EQ(r.layout->sweepers.size(), 2u);
    const SweeperSpec& a = r.layout->sweepers[0];
    EXPECT_FLOAT_EQ(a.z, 40);
    EXPECT_FLOAT_EQ(a.fromX, -12);
    EXPECT_FLOAT_EQ(a.speed, 6);
    EXPECT_FLOAT_EQ(a.width, 3);
    EXPECT_EQ(a.hits, 4);
    const SweeperSpec& b = r.layout->sweepers[1];
    EXPECT_FLOAT_EQ(b.speed, 3);
    EXPECT_FLOAT_EQ(b.width, 2);
    EXPECT_EQ(b.hits, 6);
    ASSERT_TRUE(ParseLayout(kGood, "good.json").layout);
    // The sweepers list may be missing altogether and then reads as empty, unlike walls, whose
    // absence is refused in the cases below.
    EXPECT_TRUE(ParseLayout(kGood, "good.json").layout->sweepers.empty());
}

TEST(LevelLoader, ReadsFlankersWithTheirDefaults) {
    // Three boxes for three states: an empty flank object makes a flanker with every default, a
    // full one overrides all four values, and a box without the key gets no flank at all. Code
    // that tests the optional therefore tells a default flanker from a plain soldier.
    LayoutResult r = ParseLayout(R"({"name":"L","guns":[],"walls":[],"boxes":[
      {"tag":"EnemyBox","x":12,"z":40,"soldier":{"health":30},"flank":{}},
      {"tag":"EnemyBox","x":-12,"z":60,"soldier":{"health":30},"flank":{"wake":20,"speed":7.5,"run":12,"hits":6}},
      {"tag":"EnemyBox","x":0,"z":80,"soldier":{"health":30}}]})",
                                 "flank.json");
    ASSERT_TRUE(r.layout) << r.error;
    ASSERT_EQ(r.layout->boxes.size(), 3u);
    ASSERT_TRUE(r.layout->boxes[0].flank);
    EXPECT_FLOAT_EQ(r.layout->boxes[0].flank->wake, 28);
    EXPECT_FLOAT_EQ(r.layout->boxes[0].flank->speed, 5);
    EXPECT_FLOAT_EQ(r.layout->boxes[0].flank->run, 20);
    EXPECT_EQ(r.layout->boxes[0].flank->hits, 4);
    ASSERT_TRUE(r.layout->boxes[1].flank);
    EXPECT_FLOAT_EQ(r.layout->boxes[1].flank->wake, 20);
    EXPECT_FLOAT_EQ(r.layout->boxes[1].flank->speed, 7.5f);
    EXPECT_FLOAT_EQ(r.layout->boxes[1].flank->run, 12);
    EXPECT_EQ(r.layout->boxes[1].flank->hits, 6);
    EXPECT_FALSE(r.layout->boxes[2].flank);
}

// One refused text. The struct keeps bare pointers, so the texts must live as long as the tests:
// literals do, and so does kDeepTag, being at namespace level.
struct BadCase {
    const char* what;
    const char* text;
    const char* expected;  // part of the refusal
};

// A tag nested far deeper than any real file: refusing it must not walk the nesting.
const std::string kDeepTag = R"({"name":"L","boxes":[{"tag":)" + std::string(100000, '[') +
                             std::string(100000, ']') + R"(,"x":0,"z":1}],"guns":[],"walls":[]})";

class RefusedLayout : public ::testing::TestWithParam<BadCase> {};

// Both parts are looked for anywhere in the message, so its wording may change around them, but
// the path passed in and the expected field text must stay.
TEST_P(RefusedLayout, NamesTheFileAndTheField) {
    const BadCase& c = GetParam();
    LayoutResult r = ParseLayout(c.text, "levels/bad.json");
    EXPECT_FALSE(r.layout);
    EXPECT_NE(r.error.find("levels/bad.json"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
}

// Some texts break two rules, and the expected part says which one must be reported. The bad guns
// stand in layouts without boxes, yet the gun's field is asked for, and the empty name is asked
// for although there are no boxes either. The number 1e999 is too large for a double and must fail
// as JSON, before any field is looked at. The huge health is 2^64 - 1, which would turn into -1 if
// it were squeezed into a 32-bit int; the message has to show it in full.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLayout,
    ::testing::Values(
        BadCase{"syntax", R"({"name": "L", "boxes": [)", "not valid JSON"},
        BadCase{"unknown tag", R"({"name":"L","boxes":[{"tag":"Crate","x":0,"z":1}],"guns":[],"walls":[]})",
                "field boxes[0].tag: unknown tag \"Crate\""},
        BadCase{"missing field", R"({"name":"L","boxes":[{"tag":"Enemy","x":0}],"guns":[],"walls":[]})",
                "field boxes[0].z: missing"},
        BadCase{"missing list", R"({"name":"L","boxes":[{"tag":"Enemy","x":0,"z":1}],"guns":[]})",
                "field walls: missing"},
        BadCase{
            "out of range",
            R"({"name":"L","boxes":[],"guns":[{"x":0,"z":5,"facing":0,"health":0,"fireRate":1}],"walls":[]})",
            "field guns[0].health: out of range"},
        BadCase{"nested out of range",
                R"({"name":"L","boxes":[{"tag":"Enemy","x":0,"z":1,"soldier":{"health":5,"fireRate":0}}],
                    "guns":[],"walls":[]})",
                "field boxes[0].soldier.fireRate: out of range"},
        BadCase{"wrong kind",
                R"({"name":"L","boxes":[{"tag":"Enemy","x":"left","z":1}],"guns":[],"walls":[]})",
                "field boxes[0].x: not a number"},
        BadCase{"not a number",
                R"({"name":"L","boxes":[{"tag":"Enemy","x":1e999,"z":1}],"guns":[],"walls":[]})",
                "not valid JSON"},
        BadCase{
            "fractional health",
            R"({"name":"L","boxes":[],"guns":[{"x":0,"z":5,"facing":0,"health":2.5,"fireRate":1}],"walls":[]})",
            "field guns[0].health: not a whole number"},
        BadCase{
            "huge whole number",
            R"({"name":"L","boxes":[{"tag":"Enemy","x":0,"z":1,"soldier":{"health":18446744073709551615}}],
                    "guns":[],"walls":[]})",
            "field boxes[0].soldier.health: out of range (18446744073709551615"},
        BadCase{"deeply nested tag", kDeepTag.c_str(), "field boxes[0].tag: not a text"},
        BadCase{"nothing to win", R"({"name":"L","boxes":[],"guns":[],"walls":[]})", "field boxes"},
        BadCase{"blade without its run",
                R"({"name":"L","boxes":[{"tag":"Enemy","x":0,"z":1}],"guns":[],"walls":[],
                    "sweepers":[{"z":10,"fromX":-3}]})",
                "field sweepers[0].toX: missing"},
        BadCase{"blades not a list",
                R"({"name":"L","boxes":[{"tag":"Enemy","x":0,"z":1}],"guns":[],"walls":[],"sweepers":{}})",
                "field sweepers: not a list"},
        BadCase{"blade of no hits",
                R"({"name":"L","boxes":[{"tag":"Enemy","x":0,"z":1}],"guns":[],"walls":[],
                    "sweepers":[{"z":10,"fromX":-3,"toX":3,"hits":0}]})",
                "field sweepers[0].hits: out of range"},
        BadCase{"flanker without a soldier",
                R"({"name":"L","boxes":[{"tag":"EnemyBox","x":0,"z":1,"flank":{}}],"guns":[],"walls":[]})",
                "field boxes[0].flank: needs a soldier in the box"},
        BadCase{"flanker that never moves",
                R"({"name":"L","boxes":[{"tag":"EnemyBox","x":0,"z":1,"soldier":{"health":5},
                    "flank":{"speed":0}}],"guns":[],"walls":[]})",
                "field boxes[0].flank.speed: out of range"},
        BadCase{"flank not an object",
                R"({"name":"L","boxes":[{"tag":"EnemyBox","x":0,"z":1,"soldier":{"health":5},
                    "flank":3}],"guns":[],"walls":[]})",
                "field boxes[0].flank: not an object"},
        BadCase{"top level list", R"([1, 2])", "(top level)"},
        BadCase{"empty name", R"({"name":"","boxes":[],"guns":[],"walls":[]})", "field name"}),
    [](const ::testing::TestParamInfo<BadCase>& param) {
        // GoogleTest takes only letters, digits and underscores in a test name, and no name twice
        // in a suite. "missing field" becomes "missing_field", so two descriptions must differ in
        // more than punctuation.
        std::string n = param.param.what;
        for (char& ch : n) {
            // The cast matters: isalnum is undefined for a negative char.
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return n;
    });

TEST(LevelLoader, UnreadableFileIsRefusedByName) {
    // A file that cannot be opened comes back as a refusal with its path, like a bad text, and not
    // as an exception.
    LayoutResult r = LoadLayoutFile("/nonexistent/level99.json");
    EXPECT_FALSE(r.layout);
    EXPECT_NE(r.error.find("/nonexistent/level99.json"), std::string::npos);
}

// A file read again after it changed answers with its new text, also when the new text is refused.
TEST(LevelLoader, ReadsAChangedFileAfresh) {
    testutil::TempDir dir;
    std::filesystem::path file = dir / "level01.json";
    auto write = [&](const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before the next load; trunc drops what a longer earlier text would leave behind.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    };

    write(kGood);
    LayoutResult first = LoadLayoutFile(file);
    ASSERT_TRUE(first.layout) << first.error;
    EXPECT_EQ(first.layout->name, "L");
    std::string renamed = kGood;
    // Swaps three characters for three, so the file keeps its length. A loader that noticed
    // changes by size alone would still answer "L" here.
    renamed.replace(renamed.find("\"L\""), 3, "\"M\"");
    write(renamed);
    LayoutResult second = LoadLayoutFile(file);
    ASSERT_TRUE(second.layout) << second.error;
    EXPECT_EQ(second.layout->name, "M");
    // A refusal must replace the good layout read before, not fall back on it.
    write("{");
    EXPECT_FALSE(LoadLayoutFile(file).layout);
    // Puts a good text back after the refusal and reads it through the directory loader, which
    // must also see the new name.
    write(renamed);
    LayoutSet set = LoadLayoutDir(dir.Path());
    ASSERT_EQ(set.layouts.size(), 1u) << set.error;
    EXPECT_EQ(set.layouts[0].name, "M");
}

TEST(ShippedLevels, AtLeastTwentyLoadAndUseEveryBoxTagSoldiersAndGuns) {
    LayoutSet set = LoadLayoutDir(AssetsDir() / "levels");
    // A directory load reports trouble in set.error beside the layouts, so it is checked first.
    ASSERT_TRUE(set.error.empty()) << set.error;
    ASSERT_GE(set.layouts.size(), 20u);
    std::set<std::string> tags;
    int soldiers = 0, guns = 0;
    for (const LevelLayout& l : set.layouts) {
        for (const BoxSpec& b : l.boxes) {
            tags.insert(b.tag);
            soldiers += b.soldier ? 1 : 0;
        }
        guns += static_cast<int>(l.guns.size());
    }
    // Compares whole sets: a tag that no level uses fails the test, and so does a fifth one.
    // Adding a box tag means changing this line and using the tag in a level.
    EXPECT_EQ(tags, (std::set<std::string>{"Enemy", "EnemyBox", "LaderPlayer", "MechineGun"}));
    EXPECT_GT(soldiers, 0);
    EXPECT_GT(guns, 0);
}

// The floor is drawn under the whole course: nothing of a level stands past its edge.
TEST(ShippedLevels, StandOnTheirGround) {
    LayoutSet set = LoadLayoutDir(AssetsDir() / "levels");
    ASSERT_FALSE(set.layouts.empty());
    for (const LevelLayout& l : set.layouts) {
        SCOPED_TRACE(l.name);
        engine::World world{1};
        // Built from the layout alone, in a fresh world for each level, so nothing is left over
        // from the one before.
        engine::SceneObject* level = world.Instantiate(LevelTemplate(l));
        // The ground must stay the first child of the level template; the name check catches a
        // change of order before the size is read.
        engine::SceneObject* ground = level->Child(0);
        ASSERT_EQ(ground->name(), "Ground");
        engine::Vec3 size = ground->GetComponent<engine::Renderer>()->size;
        // Takes the ground as centred on the origin and compares the farther edge with half its
        // size. The wall in kGood, at x -15 and 1 wide, reaches 15.5 and would need a ground at
        // least 31 wide; at z 20 and 60 deep it reaches 50 and would need a depth of 100.
        auto covered = [&](float x, float z, float halfWidth, float halfDepth) {
            return std::abs(x) + halfWidth <= size.x / 2 && std::abs(z) + halfDepth <= size.z / 2;
        };
        for (const BoxSpec& b : l.boxes) {
            // Boxes and guns are tested by their centres alone, walls by their full extent.
            EXPECT_TRUE(covered(b.x, b.z, 0, 0)) << "box at z " << b.z;
        }
        for (const GunSpec& g : l.guns) {
            EXPECT_TRUE(covered(g.x, g.z, 0, 0)) << "gun at z " << g.z;
        }
        for (const WallSpec& w : l.walls) {
            EXPECT_TRUE(covered(w.x, w.z, w.width / 2, w.depth / 2)) << "wall at z " << w.z;
        }
    }
}

}  // namespace
}  // namespace content::test
