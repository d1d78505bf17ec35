/*
 * Builds the game's figures, guns and crates from simple pieces and hands them out by name.
 * FindModel looks the name up in its cache; on a miss Build splits off a detail after the plus
 * sign, runs the matching builder and shifts some units with Raise, and FindModel then measures
 * the reach. The builders append parts through P, B and Lit, which settle how a part is coloured.
 * Apart from the turret, positions are written with y = 0 at the model's foot, mostly as plain
 * numbers, so resizing one piece means moving its neighbours by hand.
 */
#include "app/viewer/Models.h"

#include <algorithm>
#include <map>
#include <utility>

namespace viewer {
namespace {

using engine::Color;
using engine::Vec3;

const Color kSkin{0.96f, 0.78f, 0.6f, 1};
const Color kDark{0.18f, 0.18f, 0.2f, 1};
const Color kBoots{0.22f, 0.2f, 0.2f, 1};
const Color kShade{0.65f, 0.65f, 0.65f, 1};  // a darker tone of the body colour
// Used as a tone in B, white leaves the renderer's colour unchanged.
const Color kWhite{1, 1, 1, 1};
const Color kGold{1, 0.8f, 0.2f, 1};

Part P(Piece piece, Vec3 at, Vec3 size, Color colour, Vec3 turn = {}) {
    return {piece, at, size, colour, false, turn};
}
// The tone is a factor on the renderer's colour, so kShade gives 65% of it, while P and Lit take
// their colour as final.
Part B(Piece piece, Vec3 at, Vec3 size, Color tone = kWhite, Vec3 turn = {}) {
    return {piece, at, size, tone, true, turn};
}
Part Lit(Piece piece, Vec3 at, Vec3 size, Color colour, Vec3 turn = {}) {
    Part p{piece, at, size, colour, false, turn};
    p.lit = true;
    return p;
}

// A standing figure `h` high: legs, body, arms, head and helmet; its gun is added by the caller.
void Figure(Model& m, float h, float width) {
    // The numbers below describe a figure 1.8 high and k scales them: at h = 1.45 it is about
    // 0.81, which puts the helmet's top near 1.43. `width` is scaled too, so it is also given for
    // a height of 1.8.
    const float k = h / 1.8f;
    const float w = width * k;
    m.parts.push_back(P(Piece::Box, {-0.16f * k, 0.38f * k, 0}, {0.22f * k, 0.76f * k, 0.26f * k}, kBoots));
    m.parts.push_back(P(Piece::Box, {0.16f * k, 0.38f * k, 0}, {0.22f * k, 0.76f * k, 0.26f * k}, kBoots));
    m.parts.push_back(B(Piece::Box, {0, 1.06f * k, 0}, {w, 0.62f * k, 0.38f * k}));
    // The belt is slightly wider and deeper than the body, so its faces stand in front of the
    // body's instead of flickering in the same plane.
    m.parts.push_back(P(Piece::Box, {0, 0.78f * k, 0}, {w + 0.02f, 0.1f * k, 0.4f * k}, kDark));
    m.parts.push_back(B(Piece::Box, {-(w / 2 + 0.09f * k), 1.08f * k, 0.08f * k},
                        {0.16f * k, 0.52f * k, 0.18f * k}, kShade));
    // This arm is short and reaches forward, on the +x side where the callers put the rifle.
    m.parts.push_back(
        B(Piece::Box, {w / 2 + 0.09f * k, 1.12f * k, 0.18f * k}, {0.16f * k, 0.18f * k, 0.44f * k}, kShade));
    m.parts.push_back(P(Piece::Sphere, {0, 1.55f * k, 0.02f}, {0.36f * k, 0.36f * k, 0.36f * k}, kSkin));
    m.parts.push_back(B(Piece::Sphere, {0, 1.65f * k, -0.02f}, {0.42f * k, 0.26f * k, 0.44f * k}, kShade));
}

void Rifle(Model& m, Vec3 at, float length) {
    m.parts.push_back(P(Piece::Box, at, {0.1f, 0.13f, length}, kDark));
    // Cylinders stand along y, so the size's y is the barrel's length and the 90 degree turn lays
    // it along z. For a length of 0.6 the box ends 0.3 ahead of `at` and the barrel runs from 0.27
    // to 0.45; the overlap leaves no gap.
    m.parts.push_back(P(Piece::Cylinder, {at.x, at.y + 0.01f, at.z + length * 0.6f},
                        {0.06f, length * 0.3f, 0.06f}, {0.1f, 0.1f, 0.1f, 1}, {90, 0, 0}));
}

Model Leader() {
    Model m;
    m.shadow = 0.55f;
    Figure(m, 1.85f, 0.64f);
    m.parts.push_back(B(Piece::Box, {0, 1.1f, -0.27f}, {0.46f, 0.46f, 0.16f}, kShade));
    Rifle(m, {0.34f, 1.35f, 0.42f}, 0.75f);
    // A white chevron on the chest marks the leader.
    m.parts.push_back(P(Piece::Box, {0, 1.16f, 0.2f}, {0.3f, 0.08f, 0.02f}, kWhite));
    return m;
}

Model Rifleman() {
    Model m;
    m.shadow = 0.45f;
    Figure(m, 1.45f, 0.56f);
    Rifle(m, {0.26f, 1.12f, 0.36f}, 0.6f);
    return m;
}

Model Gunner() {
    Model m;
    m.shadow = 0.55f;
    // Squat and broad, shoulder plates; the gun is its turret, drawn apart.
    m.parts.push_back(P(Piece::Box, {-0.2f, 0.25f, 0}, {0.26f, 0.5f, 0.3f}, kBoots));
    m.parts.push_back(P(Piece::Box, {0.2f, 0.25f, 0}, {0.26f, 0.5f, 0.3f}, kBoots));
    m.parts.push_back(B(Piece::Box, {0, 0.68f, 0}, {0.82f, 0.46f, 0.5f}));
    m.parts.push_back(B(Piece::Box, {-0.46f, 0.86f, 0}, {0.2f, 0.18f, 0.5f}, kShade));
    m.parts.push_back(B(Piece::Box, {0.46f, 0.86f, 0}, {0.2f, 0.18f, 0.5f}, kShade));
    m.parts.push_back(P(Piece::Box, {0, 0.92f, 0}, {0.5f, 0.1f, 0.4f}, kDark));
    return m;
}

Model Turret() {
    // `shadow` stays 0, so the turret adds no blob to the gunner's own. Its pieces sit round their
    // own origin: the housing spans y from -0.1 to 0.2.
    Model m;
    m.parts.push_back(B(Piece::Box, {0, 0.05f, 0}, {0.42f, 0.3f, 0.46f}, kShade));
    m.parts.push_back(P(Piece::Cylinder, {-0.08f, 0.07f, 0.45f}, {0.09f, 0.55f, 0.09f}, kDark, {90, 0, 0}));
    m.parts.push_back(P(Piece::Cylinder, {0.08f, 0.07f, 0.45f}, {0.09f, 0.55f, 0.09f}, kDark, {90, 0, 0}));
    m.parts.push_back(P(Piece::Box, {0, 0.24f, -0.05f}, {0.3f, 0.08f, 0.3f}, kDark));
    return m;
}

Model Lasergunner() {
    Model m;
    m.shadow = 0.45f;
    // Tall and slim, a glowing visor and a long cannon on the shoulder.
    m.parts.push_back(P(Piece::Box, {-0.12f, 0.4f, 0}, {0.16f, 0.8f, 0.2f}, kBoots));
    m.parts.push_back(P(Piece::Box, {0.12f, 0.4f, 0}, {0.16f, 0.8f, 0.2f}, kBoots));
    m.parts.push_back(B(Piece::Cylinder, {0, 1.05f, 0}, {0.46f, 0.6f, 0.36f}));
    m.parts.push_back(B(Piece::Cone, {0, 1.5f, 0}, {0.4f, 0.4f, 0.4f}, kShade));
    m.parts.push_back(Lit(Piece::Box, {0, 1.45f, 0.17f}, {0.28f, 0.07f, 0.04f}, {0.6f, 1, 1, 1}));
    m.parts.push_back(
        P(Piece::Cylinder, {0.28f, 1.2f, 0.25f}, {0.13f, 0.85f, 0.13f}, {0.85f, 0.85f, 0.9f, 1}, {90, 0, 0}));
    // A thin glowing tip: it runs from z = 0.66 to 0.70 while the wider cannon ends at 0.675, so
    // only its front shows.
    m.parts.push_back(
        Lit(Piece::Cylinder, {0.28f, 1.2f, 0.68f}, {0.1f, 0.04f, 0.1f}, {0.6f, 1, 1, 1}, {90, 0, 0}));
    return m;
}

Model Soldier() {
    Model m;
    Figure(m, 1.6f, 0.58f);
    Rifle(m, {0.28f, 0.98f, 0.38f}, 0.6f);
    return m;
}

Model Gun() {
    Model m;
    m.shadow = 0.8f;
    m.parts.push_back(P(Piece::Cylinder, {0, 0.2f, 0}, {1.1f, 0.4f, 1.1f}, {0.3f, 0.3f, 0.33f, 1}));
    m.parts.push_back(P(Piece::Cylinder, {0, 0.75f, 0}, {0.45f, 0.7f, 0.45f}, kDark));
    m.parts.push_back(B(Piece::Box, {0, 1.3f, 0}, {0.9f, 0.5f, 0.9f}));
    m.parts.push_back(B(Piece::Box, {0, 1.58f, -0.1f}, {0.6f, 0.12f, 0.6f}, kShade));
    m.parts.push_back(P(Piece::Cylinder, {-0.16f, 1.4f, 0.75f}, {0.13f, 0.7f, 0.13f}, kDark, {90, 0, 0}));
    m.parts.push_back(P(Piece::Cylinder, {0.16f, 1.4f, 0.75f}, {0.13f, 0.7f, 0.13f}, kDark, {90, 0, 0}));
    return m;
}

Model Crate(bool pickup) {
    Model m;
    m.shadow = 0.85f;
    m.glow = pickup;
    const float s = 1.2f;
    // The layers step outwards so that their side faces do not share a plane: the body reaches
    // 0.58 from the middle, the posts 0.605, the rails 0.61 and the braces 0.625. A change to one
    // inset must keep that order.
    m.parts.push_back(B(Piece::Box, {0, s / 2, 0}, {s - 0.04f, s - 0.04f, s - 0.04f}));
    const Color frame = pickup ? Color{1, 1, 1, 1} : Color{0.35f, 0.22f, 0.12f, 1};
    for (float x : {-1.0f, 1.0f}) {
        for (float z : {-1.0f, 1.0f}) {
            m.parts.push_back(
                P(Piece::Box, {x * (s / 2 - 0.07f), s / 2, z * (s / 2 - 0.07f)}, {0.15f, s, 0.15f}, frame));
        }
    }
    m.parts.push_back(P(Piece::Box, {0, 0.07f, 0}, {s + 0.02f, 0.14f, s + 0.02f}, frame));
    m.parts.push_back(P(Piece::Box, {0, s - 0.07f, 0}, {s + 0.02f, 0.14f, s + 0.02f}, frame));
    // A diagonal brace across each side.
    for (float z : {-1.0f, 1.0f}) {
        // With s = 1.2 the brace is 1.5 long; turned 45 degrees it spans about 0.57 each way from
        // the centre, within the side's 0.6.
        m.parts.push_back(
            P(Piece::Box, {0, s / 2, z * (s / 2 + 0.01f)}, {0.12f, s * 1.25f, 0.03f}, frame, {0, 0, 45}));
    }
    for (float x : {-1.0f, 1.0f}) {
        m.parts.push_back(
            P(Piece::Box, {x * (s / 2 + 0.01f), s / 2, 0}, {0.03f, s * 1.25f, 0.12f}, frame, {45, 0, 0}));
    }
    if (pickup) {
        m.parts.push_back(Lit(Piece::Box, {0, s + 0.02f, 0}, {0.5f, 0.04f, 0.5f}, {1, 1, 0.7f, 1}));
    }
    return m;
}

// What an upgrade adds to the leader.
void AddDetail(Model& m, const std::string& detail) {
    // Positions are fitted to Leader's height of 1.85, whose helmet tops out near 1.83, and do not
    // follow if that height changes. An empty or unknown detail adds nothing.
    if (detail == "crest") {
        m.parts.push_back(P(Piece::Box, {0, 1.82f, -0.02f}, {0.08f, 0.18f, 0.46f}, {0.95f, 0.2f, 0.2f, 1}));
    } else if (detail == "visor") {
        m.parts.push_back(Lit(Piece::Box, {0, 1.58f, 0.19f}, {0.34f, 0.08f, 0.04f}, {0.4f, 1, 0.9f, 1}));
    } else if (detail == "shoulders") {
        m.parts.push_back(B(Piece::Sphere, {-0.42f, 1.34f, 0}, {0.34f, 0.22f, 0.38f}, kShade));
        m.parts.push_back(B(Piece::Sphere, {0.42f, 1.34f, 0}, {0.34f, 0.22f, 0.38f}, kShade));
    } else if (detail == "antenna") {
        m.parts.push_back(P(Piece::Cylinder, {0.16f, 1.75f, -0.3f}, {0.03f, 0.9f, 0.03f}, kDark));
        m.parts.push_back(
            Lit(Piece::Sphere, {0.16f, 2.2f, -0.3f}, {0.09f, 0.09f, 0.09f}, {1, 0.25f, 0.2f, 1}));
    } else if (detail == "cape") {
        m.parts.push_back(
            B(Piece::Box, {0, 0.95f, -0.3f}, {0.62f, 0.95f, 0.05f}, {0.7f, 0.7f, 0.7f, 1}, {-10, 0, 0}));
    } else if (detail == "horns") {
        m.parts.push_back(
            P(Piece::Cone, {-0.22f, 1.82f, 0}, {0.1f, 0.3f, 0.1f}, {0.95f, 0.92f, 0.85f, 1}, {0, 0, 25}));
        m.parts.push_back(
            P(Piece::Cone, {0.22f, 1.82f, 0}, {0.1f, 0.3f, 0.1f}, {0.95f, 0.92f, 0.85f, 1}, {0, 0, -25}));
    } else if (detail == "halo") {
        m.parts.push_back(Lit(Piece::Cylinder, {0, 2.05f, 0}, {0.5f, 0.03f, 0.5f}, {1, 0.95f, 0.5f, 1}));
    } else if (detail == "crown") {
        m.parts.push_back(P(Piece::Cylinder, {0, 1.83f, 0}, {0.34f, 0.12f, 0.34f}, kGold));
        for (float x : {-0.12f, 0.0f, 0.12f}) {
            m.parts.push_back(P(Piece::Cone, {x, 1.96f, 0.1f}, {0.08f, 0.14f, 0.08f}, kGold));
        }
    }
}

// Moves every piece up by `dy`: for units the game sets above or below the ground.
void Raise(Model& m, float dy) {
    // Has to run before FindModel measures the reach, which must include the shift.
    for (Part& p : m.parts) {
        p.at.y += dy;
    }
}

Model Build(const std::string& name) {
    std::string base = name, detail;
    // Only the first plus sign splits, so a name carries one detail: "leader+cape+horns" asks for
    // a detail called "cape+horns" and gets the plain leader. The other bases ignore the detail.
    if (auto plus = name.find('+'); plus != std::string::npos) {
        base = name.substr(0, plus);
        detail = name.substr(plus + 1);
    }
    Model m;
    if (base == "leader") {
        m = Leader();
        AddDetail(m, detail);
    } else if (base == "rifleman") {
        m = Rifleman();
    } else if (base == "gunner") {
        m = Gunner();
        Raise(m, 0.2f);  // the squad sets its gunners 0.2 into the ground
    } else if (base == "turret") {
        m = Turret();
    } else if (base == "lasergunner") {
        m = Lasergunner();
        Raise(m, -0.85f);  // and its laser gunners 0.85 above it
    } else if (base == "soldier") {
        m = Soldier();
    } else if (base == "gun") {
        m = Gun();
    } else if (base == "crate") {
        m = Crate(false);
    } else if (base == "pickup") {
        m = Crate(true);
    }
    return m;
}

}  // namespace

// The returned pointer stays valid while the program runs: map entries do not move when others are
// added, and none is erased.
const Model* FindModel(const std::string& name) {
    // Built once a name and kept: the viewer asks for each model every frame.
    static std::map<std::string, Model> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        Model m = Build(name);
        for (const Part& p : m.parts) {
            // Whatever its turn, a piece stays within the ball round its box.
            m.reach = std::max(m.reach, p.at.Length() + 0.5f * p.size.Length());
        }
        it = cache.emplace(name, std::move(m)).first;
    }
    // A name Build does not know is cached too, with no parts, so asking again costs one lookup
    // and yields null.
    return it->second.parts.empty() ? nullptr : &it->second;
}

}  // namespace viewer
