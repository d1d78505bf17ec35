/*
 * Turns a folder of JSON files into checked level layouts, or into one message saying what was
 * refused. LoadLayoutDir lists and sorts the files, LoadLayoutFile reads each text and looks it up
 * in a cache shared by all calls, and ParseLayout runs the readers on a text that is new. The
 * readers go down the document carrying the path of the value they are at, and throw a FieldError
 * at the first bad one, which ParseLayout catches. Keys that no reader asks for are ignored.
 */
#include "content/LevelLoader.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_map>
#include <utility>

namespace content {

namespace {

using nlohmann::json;

// Thrown inside the parser only; ParseLayout turns it into the refusal message.
struct FieldError {
    // The path from the top of the file, such as `boxes[2].soldier.health`, with list positions
    // counted from 0.
    std::string field;
    std::string problem;
};

// An empty parent means the top level, where the key stands alone without a leading dot.
std::string Join(const std::string& parent, const std::string& key) {
    return parent.empty() ? key : parent + "." + key;
}
std::string Index(const std::string& parent, std::size_t i) {
    return parent + "[" + std::to_string(i) + "]";
}

// The reference points into the parsed document, so it must not outlive the root held by
// ParseLayout.
const json& Member(const json& object, const std::string& parent, const std::string& key) {
    auto it = object.find(key);
    if (it == object.end()) {
        throw FieldError{Join(parent, key), "missing"};
    }
    return *it;
}

// The fallback stands in only for an absent key: a key that is present with null or a text is
// still refused. Both bounds are allowed values.
float Number(const json& object, const std::string& parent, const std::string& key, double lo, double hi,
             std::optional<float> fallback = std::nullopt) {
    if (fallback && !object.contains(key)) {
        return *fallback;
    }
    const json& v = Member(object, parent, key);
    if (!v.is_number()) {
        throw FieldError{Join(parent, key), "not a number"};
    }
    double d = v.get<double>();
    // Written as a negated test so that a NaN, which fails both comparisons, would be refused as
    // well.
    if (!(d >= lo && d <= hi)) {
        std::ostringstream problem;
        problem << "out of range (" << d << " not in " << lo << ".." << hi << ")";
        throw FieldError{Join(parent, key), problem.str()};
    }
    return static_cast<float>(d);
}

int Integer(const json& object, const std::string& parent, const std::string& key, int lo, int hi,
            std::optional<int> fallback = std::nullopt) {
    if (fallback && !object.contains(key)) {
        return *fallback;
    }
    const json& v = Member(object, parent, key);
    // The test is on how the number is written: 4 passes, while 4.0 is held as a floating-point
    // value and is refused.
    if (!v.is_number_integer()) {
        throw FieldError{Join(parent, key), "not a whole number"};
    }
    // Compared as a double so that a whole number beyond 64 signed bits is not read as a wrapped value.
    double d = v.get<double>();
    if (d < lo || d > hi) {
        throw FieldError{Join(parent, key), "out of range (" + v.dump() + " not in " + std::to_string(lo) +
                                                ".." + std::to_string(hi) + ")"};
    }
    // The range check above must come first: both bounds are ints, so what gets here fits the
    // cast.
    return static_cast<int>(v.get<long long>());
}

// Serves top-level lists only, hence the empty parent and the bare key in the message.
const json& Array(const json& object, const std::string& key) {
    const json& v = Member(object, "", key);
    if (!v.is_array()) {
        throw FieldError{key, "not a list"};
    }
    return v;
}

void RequireObject(const json& v, const std::string& field) {
    if (!v.is_object()) {
        throw FieldError{field, "not an object"};
    }
}

// Limits for the positions of boxes, guns, walls and blades in level coordinates. The squad starts
// at z 0, so things may stand up to 20 units behind it.
constexpr double kMaxSide = 60;
constexpr double kMinZ = -20;
constexpr double kMaxZ = 2000;

// Here `at` is the box's own path, such as `boxes[2]`, and each nested part extends it for its
// messages.
BoxSpec ReadBox(const json& v, const std::string& at) {
    RequireObject(v, at);
    BoxSpec box;
    const json& tag = Member(v, at, "tag");
    static const char* const kTags[] = {"EnemyBox", "Enemy", "MechineGun", "LaderPlayer"};
    // Only a text is quoted back: printing any other value would walk all of its nesting.
    if (!tag.is_string()) {
        throw FieldError{Join(at, "tag"), "not a text"};
    }
    if (std::none_of(std::begin(kTags), std::end(kTags),
                     [&](const char* t) { return tag.get<std::string>() == t; })) {
        throw FieldError{Join(at, "tag"), "unknown tag " + tag.dump()};
    }
    box.tag = tag.get<std::string>();
    box.x = Number(v, at, "x", -kMaxSide, kMaxSide);
    box.z = Number(v, at, "z", kMinZ, kMaxZ);
    // The key must be known to exist before `v["soldier"]`, because looking up an absent key in a
    // const JSON object is undefined. A soldier given as null counts as present and is refused as
    // not an object.
    if (v.contains("soldier")) {
        std::string sat = Join(at, "soldier");
        const json& s = v["soldier"];
        RequireObject(s, sat);
        SoldierSpec soldier;
        soldier.health = Integer(s, sat, "health", 1, 100000);
        soldier.range = Number(s, sat, "range", 1, 200, 25.0f);
        soldier.fireRate = Number(s, sat, "fireRate", 0.05, 60, 1.0f);
        box.soldier = soldier;
    }
    if (v.contains("flank")) {
        std::string fat = Join(at, "flank");
        // Relies on the soldier having been read above; moving this block up would refuse every
        // flanking box.
        if (!box.soldier) {
            throw FieldError{fat, "needs a soldier in the box"};
        }
        const json& f = v["flank"];
        RequireObject(f, fat);
        FlankSpec flank;
        flank.wake = Number(f, fat, "wake", 1, 200, 28.0f);
        flank.speed = Number(f, fat, "speed", 0.1, 50, 5.0f);
        flank.run = Number(f, fat, "run", 0.5, 500, 20.0f);
        flank.hits = Integer(f, fat, "hits", 1, 100, 4);
        box.flank = flank;
    }
    return box;
}

// Only `range` may be left out of the file. The other defaults in GunSpec, such as a facing of
// 180, do not stand in for a missing field.
GunSpec ReadGun(const json& v, const std::string& at) {
    RequireObject(v, at);
    GunSpec gun;
    gun.x = Number(v, at, "x", -kMaxSide, kMaxSide);
    gun.z = Number(v, at, "z", kMinZ, kMaxZ);
    gun.facing = Number(v, at, "facing", -360, 360);
    gun.health = Integer(v, at, "health", 1, 100000);
    gun.fireRate = Number(v, at, "fireRate", 0.05, 60);
    gun.range = Number(v, at, "range", 1, 200, 25.0f);
    return gun;
}

WallSpec ReadWall(const json& v, const std::string& at) {
    RequireObject(v, at);
    WallSpec wall;
    wall.x = Number(v, at, "x", -kMaxSide, kMaxSide);
    wall.z = Number(v, at, "z", kMinZ, kMaxZ);
    wall.width = Number(v, at, "width", 0.1, 500);
    wall.depth = Number(v, at, "depth", 0.1, 5000);
    return wall;
}

// The two ends are checked one by one and not against each other, so a blade may start on either
// side: from 10 to -10 is as valid as from -10 to 10.
SweeperSpec ReadSweeper(const json& v, const std::string& at) {
    RequireObject(v, at);
    SweeperSpec blade;
    blade.z = Number(v, at, "z", kMinZ, kMaxZ);
    blade.fromX = Number(v, at, "fromX", -kMaxSide, kMaxSide);
    blade.toX = Number(v, at, "toX", -kMaxSide, kMaxSide);
    blade.speed = Number(v, at, "speed", 0.1, 50, 6.0f);
    blade.width = Number(v, at, "width", 0.2, 40, 3.0f);
    blade.hits = Integer(v, at, "hits", 1, 100, 4);
    return blade;
}

// The lists of boxes, guns and walls must be present but may be empty, within the rule checked at
// the end. Items keep their file order.
LevelLayout ReadLayout(const json& root) {
    RequireObject(root, "(top level)");
    LevelLayout layout;
    const json& name = Member(root, "", "name");
    if (!name.is_string() || name.get<std::string>().empty()) {
        throw FieldError{"name", "not a non-empty text"};
    }
    layout.name = name.get<std::string>();
    const json& boxes = Array(root, "boxes");
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        layout.boxes.push_back(ReadBox(boxes[i], Index("boxes", i)));
    }
    const json& guns = Array(root, "guns");
    for (std::size_t i = 0; i < guns.size(); ++i) {
        layout.guns.push_back(ReadGun(guns[i], Index("guns", i)));
    }
    const json& walls = Array(root, "walls");
    for (std::size_t i = 0; i < walls.size(); ++i) {
        layout.walls.push_back(ReadWall(walls[i], Index("walls", i)));
    }
    // Older layouts have no blades.
    if (root.contains("sweepers")) {
        const json& sweepers = Array(root, "sweepers");
        for (std::size_t i = 0; i < sweepers.size(); ++i) {
            layout.sweepers.push_back(ReadSweeper(sweepers[i], Index("sweepers", i)));
        }
    }
    // A level is won by its last box or its last enemy: it needs at least one of them.
    if (layout.boxes.empty() && layout.guns.empty()) {
        throw FieldError{"boxes", "a level needs at least one box or gun"};
    }
    return layout;
}

}  // namespace

LayoutResult ParseLayout(const std::string& text, const std::string& source) {
    // The last argument turns exceptions off: broken JSON comes back as a discarded value, which
    // is tested next.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        return {std::nullopt, "level file " + source + ": not valid JSON"};
    }
    try {
        return {ReadLayout(root), {}};
    } catch (const FieldError& e) {
        return {std::nullopt, "level file " + source + ": field " + e.field + ": " + e.problem};
    }
}

LayoutResult LoadLayoutFile(const std::filesystem::path& file) {
    // Binary mode keeps the bytes as they are, with no translation of line ends.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {std::nullopt, "level file " + file.string() + ": cannot be read"};
    }
    std::ostringstream read;
    read << in.rdbuf();
    std::string text = std::move(read).str();
    // Every level load reads the whole folder again: a file whose text has not changed since it
    // was last read here is not parsed again.
    struct Parsed {
        std::string text;
        LevelLayout layout;
    };
    // The cache lives as long as the process and is keyed by the path as given, so the same file
    // reached by another spelling gets its own entry. The mutex guards each access to the map.
    static std::mutex mutex;
    static std::unordered_map<std::string, Parsed> parsed;
    const std::string source = file.string();
    {
        // The lock covers the lookup and the copy of the layout, not the parsing below. Two
        // threads may therefore parse the same new text, and the later one simply replaces the
        // entry.
        std::lock_guard lock(mutex);
        if (auto it = parsed.find(source); it != parsed.end() && it->second.text == text) {
            return {it->second.layout, {}};
        }
    }
    LayoutResult result = ParseLayout(text, source);
    // Only a good layout is kept, so a refused file is parsed again on the next load and gives its
    // message again. The text is moved into the cache here and must not be used afterwards.
    if (result.layout) {
        std::lock_guard lock(mutex);
        parsed.insert_or_assign(source, Parsed{std::move(text), *result.layout});
    }
    return result;
}

LayoutSet LoadLayoutDir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // The error-code forms report a failure through `ec` instead of throwing; it ends the loop and
    // is checked after it. The extension must match exactly, so "a.JSON" is passed over on a file
    // system that keeps the case.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".json") {
            files.push_back(it->path());
        }
    }
    if (ec) {
        return {{}, "level folder " + dir.string() + ": cannot be read (" + ec.message() + ")"};
    }
    if (files.empty()) {
        return {{}, "level folder " + dir.string() + ": holds no level files"};
    }
    // A folder is listed in no fixed order, and this order becomes the order of the levels. Names
    // compare as text: "level10.json" comes before "level2.json".
    std::sort(files.begin(), files.end());
    LayoutSet set;
    for (const auto& file : files) {
        LayoutResult r = LoadLayoutFile(file);
        if (!r.layout) {
            // One bad file refuses the whole set and drops the layouts read so far, so a level
            // cannot silently go missing and shift the numbers of those after it.
            return {{}, r.error};
        }
        set.layouts.push_back(std::move(*r.layout));
    }
    return set;
}

}  // namespace content
