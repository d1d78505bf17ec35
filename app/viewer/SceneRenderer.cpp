#include "app/viewer/SceneRenderer.h"

#include <GL/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/viewer/HiddenFaces.h"
#include "app/viewer/Models.h"
#include "engine/Effects.h"
#include "engine/SceneObject.h"

namespace viewer {

struct SceneRenderer::Item {
    const engine::Renderer* renderer;
    const Model* model;
    float depth;  // in front of the eye
};

struct SceneRenderer::Frame {
    const View& view;
    float k;            // the tint's scale
    engine::Color add;  // and what it adds
    float now;
    Seen seen;  // the models: lit by the sun and seen from the eye
    std::vector<Item> opaque, translucent, shots, grounds;

    // A colour under the tint as an unlit piece shows it: colour * scale + add.
    engine::Color Tinted(engine::Color c, float alpha) const {
        return {c.r * k + add.r, c.g * k + add.g, c.b * k + add.b, alpha};
    }
    // Window pixels a metre spans at `depth` in front of the eye.
    float PixelsPerMetre(float depth) const {
        return view.projection.m[5] * static_cast<float>(view.height) * 0.5f / std::max(depth, 1e-3f);
    }
};

namespace {

constexpr int kPieces = static_cast<int>(Piece::Count);
// Below this a model is drawn coarse: a metre of it spans fewer window pixels.
constexpr float kFarPixelsPerMetre = 28;
// Enemies are drawn this much larger than their bodies, to read at window scale, with a rim of
// about this many pixels in a light colour of their own.
constexpr float kEnemyGrowth = 1.35f;
constexpr float kEnemyHeight = 1.7f;
constexpr float kRimPixels = 2.5f;
constexpr engine::Color kRimColour{1, 0.93f, 0.85f, 1};
// A pickup's glow: a ball above it and a disc on the ground this wide, pulsing 0.3 wider; the ball
// sits 0.6 up, so neither reaches farther than this from the pickup's feet.
constexpr float kGlowSize = 2.0f;
constexpr float kGlowReach = 0.6f + kGlowSize;
// How far inside another piece a triangle must be to be left out of a baked model, in the model's
// units: far more than the depth buffer can tell apart at the farthest model.
constexpr float kHiddenMargin = 0.02f;
// A tracer reaches no farther than this from its shot.
constexpr float kShotReach = 1.6f;

float Grown(const std::string& model) {
    return IsEnemyModel(model) ? kEnemyGrowth : 1.0f;
}

// The piece meshes; `coarse` for models seen from afar.
Mesh PieceMesh(Piece piece, bool coarse) {
    switch (piece) {
        case Piece::Box:
            return MakeBox();
        case Piece::Sphere:
            return coarse ? MakeSphere(5, 4) : MakeSphere(7, 5);
        case Piece::Capsule:
            return coarse ? MakeCapsule(8, 6) : MakeCapsule(12, 8);
        case Piece::Plane:
            return MakePlane();
        case Piece::Cylinder:
            return MakeCylinder(coarse ? 5 : 8);
        case Piece::Cone:
            return MakeCone(coarse ? 5 : 8);
        case Piece::Disc:
        case Piece::Count:
            break;
    }
    return MakeDisc(coarse ? 8 : 16);
}

// A piece that is a closed convex solid, so that what is inside it is hidden.
bool IsSolid(Piece piece) {
    return piece != Piece::Plane && piece != Piece::Disc;
}

// A part too thin to see a few pixels away (a barrel, a badge, a brace).
bool Thin(const Part& part) {
    float s[3] = {std::fabs(part.size.x), std::fabs(part.size.y), std::fabs(part.size.z)};
    std::sort(s, s + 3);
    return s[1] < 0.1f;
}

engine::Color Mix(engine::Color a, engine::Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A part's colour on a model in `colour` (already whitened by a hit), its own colour whitened by
// the hit `hit` (0..1); the alpha is the model's.
engine::Color PartColour(const Part& part, engine::Color colour, float hit) {
    const engine::Color own = part.body ? engine::Color{colour.r * part.colour.r, colour.g * part.colour.g,
                                                        colour.b * part.colour.b, 1}
                                        : Mix(part.colour, {1, 1, 1, 1}, hit);
    return {own.r, own.g, own.b, colour.a};
}

// A direction of the burst's debris, the same for every burst.
engine::Vec3 Spark(int i) {
    float a = static_cast<float>(i) * 2.39996f;  // the golden angle spreads them evenly
    float up = 0.35f + 0.5f * static_cast<float>((i * 7) % 5) / 4.0f;
    return {std::cos(a), up, std::sin(a)};
}

Mat4 Ball(engine::Vec3 at, float size) {
    return ModelMatrix(at, engine::Quat::Identity(), {size, size, size});
}

// How far from its object's place anything drawn for a renderer may reach: its pieces as placed
// (grown for an enemy, and half again for its rim about its middle), its shadow and a pickup's glow
// on the ground below it. Generous: it only decides what is left out as wholly out of view.
float Reach(const engine::Renderer& r, const Model* model, engine::Vec3 at) {
    const engine::Vec3 scale = r.object().transform().lossyScale();
    const float most = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    if (!model) {
        return 0.5f * engine::Scale(r.size, scale).Length();
    }
    const float grown = model->reach * most * Grown(r.model);
    const float onGround = std::fabs(at.y) + std::max(model->shadow * 2, model->glow ? kGlowReach : 0.0f);
    return std::max(1.5f * grown + kEnemyHeight * kEnemyGrowth, onGround);
}

}  // namespace

SceneRenderer::SceneRenderer() : shadow_(MakeDisc(10)), farShadow_(MakeDisc(6)) {
    for (int i = 0; i < kPieces; ++i) {
        meshes_.push_back(PieceMesh(static_cast<Piece>(i), false));
        farMeshes_.push_back(PieceMesh(static_cast<Piece>(i), true));
    }
}

SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::DrawMesh(Piece piece, const Mat4& model) {
    glPushMatrix();
    glMultMatrixf(model.m);
    DrawMeshNow(MeshOf(piece));
    glPopMatrix();
}

namespace {

std::uint32_t ColourKey(engine::Color colour) {
    auto byte = [](float v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    return byte(colour.r) << 24 | byte(colour.g) << 16 | byte(colour.b) << 8 | byte(colour.a);
}

}  // namespace

namespace {

// Bakes `parts` into `batch`, each from its piece's mesh in `meshes` in its colour. A triangle inside
// another solid part (a leg's top in the body, a head under its helmet) is covered by that part from
// every eye: left out, it costs the driver nothing. The margin keeps what only touches a face, which
// could win or lose the depth test by rounding.
void BakeShown(Batch& batch, const std::vector<std::pair<const Part*, engine::Color>>& parts,
               const std::vector<Mesh>& meshes) {
    std::vector<Mat4> places;
    std::vector<Solid> solids;
    for (const auto& [part, colour] : parts) {
        places.push_back(ModelMatrix(part->at, engine::Quat::Euler(part->turn), part->size));
        solids.emplace_back(meshes[static_cast<std::size_t>(part->piece)], places.back());
    }
    std::vector<const Solid*> others;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        others.clear();
        for (std::size_t j = 0; j < parts.size(); ++j) {
            if (j != i && IsSolid(parts[j].first->piece)) {
                others.push_back(&solids[j]);
            }
        }
        Mesh shown = meshes[static_cast<std::size_t>(parts[i].first->piece)];
        shown.indices = TrianglesShown(shown, places[i], others, kHiddenMargin);
        batch.Add(shown, places[i], parts[i].second);
    }
}

}  // namespace

const Batch& SceneRenderer::Baked(const Model& model, engine::Color colour, bool far) {
    auto [it, added] = (far ? bakedFar_ : baked_).try_emplace({&model, ColourKey(colour)});
    if (added) {
        std::vector<std::pair<const Part*, engine::Color>> parts;
        for (const Part& part : model.parts) {
            if (!part.lit && !(far && Thin(part))) {  // lit ones are drawn unlit on their own
                parts.emplace_back(&part, PartColour(part, colour, 0));
            }
        }
        BakeShown(it->second, parts, far ? farMeshes_ : meshes_);
    }
    return it->second;
}

const Batch& SceneRenderer::Rim(const Model& model, engine::Color colour) {
    auto [it, added] = rims_.try_emplace({&model, ColourKey(colour)});
    if (added) {
        // The coarse pieces are enough for a few pixels of outline.
        std::vector<std::pair<const Part*, engine::Color>> parts;
        for (const Part& part : model.parts) {
            if (!part.lit && !Thin(part)) {
                parts.emplace_back(&part, colour);
            }
        }
        BakeShown(it->second, parts, farMeshes_);
    }
    return it->second;
}

void SceneRenderer::Draw(engine::World& world, const View& view, engine::Color background,
                         const ScreenTint& tint) {
    const float k = tint.scale;
    // A sun from above, slightly toward the usual camera side, with strong ambient so colours read;
    // the tint scales the light and adds its colour: lit colour * scale + add.
    const engine::Vec3 towardSun = engine::Vec3{0.3f, 1.0f, -0.6f}.Normalized();
    Frame frame{view,
                k,
                tint.add,
                static_cast<float>(world.time().unscaledTime),
                Seen{Sunlight{towardSun, 0.5f * k, 0.55f * k, tint.add}, view.eye},
                {},
                {},
                {},
                {}};
    fx_.Update(world, frame.now);
    lastNow_ = frame.now;

    for (const engine::Renderer* r : world.FindObjectsOfType<engine::Renderer>()) {
        if (!r->enabled()) {
            continue;
        }
        if (r->model == "shot") {
            if (InView(view, r->object().transform().position(), kShotReach)) {
                frame.shots.push_back({r, nullptr, 0});
            }
            continue;
        }
        if (r->model == "ground" && r->material.color.a >= 0.999f) {
            frame.grounds.push_back({r, nullptr, 0});
            continue;
        }
        const Model* model = r->model.empty() ? nullptr : FindModel(r->model);
        const engine::Vec3 at = r->object().transform().position();
        if (!InView(view, at, Reach(*r, model, at))) {
            continue;
        }
        float depth = ProjectToWindow(view, at).z;
        (r->material.color.a < 0.999f ? frame.translucent : frame.opaque).push_back({r, model, depth});
    }
    // Far to near, so see-through shapes blend over what is behind them.
    std::sort(frame.translucent.begin(), frame.translucent.end(),
              [](const Item& a, const Item& b) { return a.depth > b.depth; });

    glViewport(0, 0, view.width, view.height);
    const engine::Color sky = frame.Tinted(background, 1);
    glClearColor(sky.r, sky.g, sky.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(view.projection.m);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view.view.m);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);

    DrawGround(frame);
    DrawOnGround(frame);
    // The software rasteriser starts on the pixels only when asked to: let its threads clear and
    // fill the ground while this one gathers the models.
    glFlush();
    DrawLightGlows(world, frame);
    DrawModels(frame);
    // Glows, tracers and bursts add light without writing depth, so in any order they give the same
    // pixels: one draw takes them all, unless see-through shapes blend between the glows and the rest.
    frame_.Clear();
    AddPickupGlows(frame);
    if (!frame.translucent.empty()) {
        DrawAdditive();
        DrawTranslucent(frame);
        frame_.Clear();
    }
    AddShots(frame);
    AddBursts(frame);
    DrawAdditive();
    DrawFlashes(world, frame);

    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

void SceneRenderer::DrawAdditive() {
    if (frame_.empty()) {
        return;
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
    frame_.Draw(false);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void SceneRenderer::DrawGround(const Frame& frame) {
    // Bands of two shades across the course near the eye, so motion reads, and plain ground beyond;
    // drawn as tiles rather than the plane and a veil over it (one fill, not two).
    const engine::Vec3 eye = frame.view.eye;
    glBegin(GL_QUADS);
    for (const Item& g : frame.grounds) {
        const engine::Transform& t = g.renderer->object().transform();
        const engine::Vec3 size = engine::Scale(g.renderer->size, t.lossyScale());
        const engine::Vec3 at = t.position();
        const float y = at.y, halfX = size.x * 0.5f;
        const float zMin = at.z - size.z * 0.5f, zMax = at.z + size.z * 0.5f;
        const float z0 = std::clamp(std::floor((eye.z - 20) / 8) * 8, zMin, zMax);
        const float z1 = std::clamp(eye.z + 140, zMin, zMax);
        const engine::Color c =
            Mix(g.renderer->material.color, {1, 1, 1, 1}, fx_.HitGlow(g.renderer->object(), frame.now));
        auto band = [&](float from, float to, float shade) {
            const engine::Color lit =
                frame.seen.sun.Light({c.r * shade, c.g * shade, c.b * shade, 1}, {0, 1, 0});
            glColor4f(lit.r, lit.g, lit.b, 1);
            glVertex3f(at.x - halfX, y, from);
            glVertex3f(at.x + halfX, y, from);
            glVertex3f(at.x + halfX, y, to);
            glVertex3f(at.x - halfX, y, to);
        };
        band(zMin, z0, 1);
        for (float z = z0; z < z1; z += 4) {
            band(z, std::min(z + 4, z1), static_cast<int>(std::floor(z / 4)) % 2 == 0 ? 1.0f : 0.9f);
        }
        band(z1, zMax, 1);
    }
    glEnd();
}

void SceneRenderer::DrawOnGround(const Frame& frame) {
    // Lane markings and blob shadows lie on the ground, blended; what stands on them covers them.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    const engine::Vec3 eye = frame.view.eye;
    const engine::Color paint = frame.Tinted({1, 1, 1, 1}, 0.18f);
    glColor4f(paint.r, paint.g, paint.b, paint.a);
    glBegin(GL_QUADS);
    for (const Item& g : frame.grounds) {
        const engine::Transform& t = g.renderer->object().transform();
        const engine::Vec3 size = engine::Scale(g.renderer->size, t.lossyScale());
        const engine::Vec3 at = t.position();
        const float y = at.y + 0.02f;
        const float halfX = size.x * 0.5f;
        // Lanes on the course and dashes down the middle, near the eye only.
        const float z0 = std::max(at.z - size.z * 0.5f, eye.z - 20),
                    z1 = std::min(at.z + size.z * 0.5f, eye.z + 140);
        const float laneX = std::min(halfX - 0.5f, 6.0f);
        for (float x : {-laneX, laneX}) {
            glVertex3f(x - 0.12f, y, z0);
            glVertex3f(x + 0.12f, y, z0);
            glVertex3f(x + 0.12f, y, z1);
            glVertex3f(x - 0.12f, y, z1);
        }
        for (float z = std::floor(z0 / 4) * 4; z < z1; z += 4) {
            glVertex3f(-0.1f, y, z);
            glVertex3f(0.1f, y, z);
            glVertex3f(0.1f, y, z + 2);
            glVertex3f(-0.1f, y, z + 2);
        }
    }
    glEnd();
    frame_.Clear();
    for (const Item& item : frame.opaque) {
        if (!item.model || item.model->shadow <= 0) {
            continue;
        }
        const engine::Vec3 p = item.renderer->object().transform().position();
        const float r = item.model->shadow * 2;
        frame_.Add(frame.PixelsPerMetre(item.depth) < kFarPixelsPerMetre ? farShadow_ : shadow_,
                   ModelMatrix({p.x, 0.03f, p.z}, engine::Quat::Identity(), {r, 1, r}), {0, 0, 0, 0.32f});
    }
    frame_.Draw(false);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void SceneRenderer::DrawLightGlows(engine::World& world, const Frame& frame) {
    // Additive and without depth writes, before the shapes: they cover the glow, so it reads as a
    // halo around what it lights.
    frame_.Clear();
    for (const engine::Light* l : world.FindObjectsOfType<engine::Light>()) {
        if (!l->on()) {
            continue;
        }
        const float s = std::clamp(l->range * 0.12f, 0.3f, 1.2f);
        frame_.Add(MeshOf(Piece::Sphere), Ball(l->object().transform().position(), s),
                   {l->color.r * frame.k, l->color.g * frame.k, l->color.b * frame.k,
                    0.15f * std::min(l->intensity, 3.0f)});
    }
    DrawAdditive();
}

void SceneRenderer::DrawModels(const Frame& frame) {
    // All opaque models in one draw, lit here by the sun. The closed shapes' far sides are left
    // out: the world's mirror to OpenGL's axes makes their front faces turn clockwise.
    frame_.Clear();
    for (const Item& item : frame.opaque) {
        AddItem(frame, item);
    }
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    // Markers lie flat on the ground, drawn before them: nudged toward the eye, they win its depth.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -1);
    frame_.Draw(false);
    glDisable(GL_POLYGON_OFFSET_FILL);
    // Enemies get a rim: their model again, a few pixels larger, of which only the far side is
    // drawn, so it shows as a bright outline round the silhouette at any distance.
    frame_.Clear();
    for (const Item& item : frame.opaque) {
        if (!item.model || !IsEnemyModel(item.renderer->model)) {
            continue;
        }
        const engine::Transform& t = item.renderer->object().transform();
        const float high = kEnemyHeight * kEnemyGrowth;
        const float pixels = frame.PixelsPerMetre(item.depth) * high;
        const float rim = 1 + std::clamp(kRimPixels / std::max(pixels, 1.0f), 0.06f, 0.5f);
        const Mat4 place = ModelMatrix(t.position() + engine::Vec3{0, high * 0.5f, 0},
                                       engine::Quat::Identity(), {rim, rim, rim}) *
                           ModelMatrix({0, -high * 0.5f, 0}, t.rotation(), t.lossyScale() * kEnemyGrowth);
        // Only the far side is drawn, so the near side is left out before the driver sets it up.
        frame_.AddFarSide(Rim(*item.model, frame.Tinted(kRimColour, 1)), place, frame.view.eye);
    }
    glCullFace(GL_FRONT);
    frame_.Draw(false);
    glDisable(GL_CULL_FACE);
}

void SceneRenderer::DrawPops(ImDrawList& draw, const View& view) const {
    ImFont* font = ImGui::GetFont();
    for (const SceneFx::Pop& p : fx_.pops()) {
        const float t = std::clamp((lastNow_ - p.born) / SceneFx::kPopLife, 0.0f, 1.0f);
        const engine::Vec3 at = ProjectToWindow(view, p.at + engine::Vec3{0, 1.4f * t, 0});
        if (at.z <= 0) {
            continue;
        }
        const std::string text = "-" + std::to_string(p.amount);
        // Larger for a bigger hit, growing in and fading out; a dark drop keeps it readable.
        const float size = static_cast<float>(view.height) *
                           (0.03f + 0.0004f * static_cast<float>(std::min(p.amount, 100))) *
                           (t < 0.15f ? 0.6f + t / 0.15f * 0.4f : 1.0f);
        const ImVec2 extent = font->CalcTextSizeA(size, 1e4f, 0, text.c_str());
        const ImVec2 pos(at.x - extent.x * 0.5f, at.y - extent.y);
        const auto alpha = static_cast<int>(255 * (1 - t * t));
        const ImU32 ink = p.enemy ? IM_COL32(255, 236, 120, alpha) : IM_COL32(255, 90, 80, alpha);
        draw.AddText(font, size, ImVec2(pos.x + size * 0.06f, pos.y + size * 0.06f),
                     IM_COL32(0, 0, 0, alpha * 3 / 5), text.c_str());
        draw.AddText(font, size, pos, ink, text.c_str());
    }
}

void SceneRenderer::AddItem(const Frame& frame, const Item& item) {
    const engine::Renderer& r = *item.renderer;
    const engine::Transform& t = r.object().transform();
    const float hit = fx_.HitGlow(r.object(), frame.now);
    const engine::Color c = Mix(r.material.color, {1, 1, 1, r.material.color.a}, hit);
    if (!item.model) {
        frame_.Add(MeshOf(static_cast<Piece>(r.shape)),
                   ModelMatrix(t.position(), t.rotation(), engine::Scale(r.size, t.lossyScale())), c,
                   &frame.seen);
        return;
    }
    const Mat4 place = ModelMatrix(t.position(), t.rotation(), t.lossyScale() * Grown(r.model));
    const bool far = frame.PixelsPerMetre(item.depth) < kFarPixelsPerMetre;
    // A model and colour are baked into one batch; a fresh hit whitens it piece by piece.
    if (hit <= 0) {
        frame_.Add(Baked(*item.model, c, far), place, &frame.seen);
    }
    for (const Part& part : item.model->parts) {
        if ((hit <= 0 && !part.lit) || (far && Thin(part))) {
            continue;
        }
        const engine::Color pc = PartColour(part, c, hit);
        const Mat4 at = place * ModelMatrix(part.at, engine::Quat::Euler(part.turn), part.size);
        const Mesh& mesh = MeshOf(part.piece, far);
        if (part.lit) {
            frame_.Add(mesh, at, frame.Tinted(pc, c.a));
        } else {
            frame_.Add(mesh, at, pc, &frame.seen);
        }
    }
}

void SceneRenderer::AddPickupGlows(const Frame& frame) {
    const float pulse = 0.5f + 0.5f * std::sin(frame.now * 5.0f);
    for (const Item& item : frame.opaque) {
        if (!item.model || !item.model->glow) {
            continue;
        }
        const engine::Vec3 p = item.renderer->object().transform().position();
        const engine::Color c =
            frame.Tinted(Mix(item.renderer->material.color, {1, 1, 1, 1}, 0.4f), 0.22f + 0.18f * pulse);
        const float s = kGlowSize + 0.3f * pulse;
        frame_.Add(MeshOf(Piece::Sphere), Ball({p.x, p.y + 0.6f, p.z}, s), c);
        frame_.Add(MeshOf(Piece::Disc), ModelMatrix({p.x, 0.04f, p.z}, engine::Quat::Identity(), {s, 1, s}),
                   c);
    }
}

void SceneRenderer::DrawTranslucent(const Frame& frame) {
    if (frame.translucent.empty()) {
        return;
    }
    // Drawn one by one in their order with the pipeline's own light, set up as the sun's.
    const GLfloat sun[4] = {frame.seen.sun.towards.x, frame.seen.sun.towards.y, frame.seen.sun.towards.z, 0};
    const GLfloat diffuse[4] = {frame.seen.sun.diffuse, frame.seen.sun.diffuse, frame.seen.sun.diffuse, 1};
    const GLfloat ambient[4] = {frame.seen.sun.ambient, frame.seen.sun.ambient, frame.seen.sun.ambient, 1};
    const GLfloat emission[4] = {frame.add.r, frame.add.g, frame.add.b, 1};
    const GLfloat noAmbient[4] = {0, 0, 0, 1};
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, noAmbient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    glLightfv(GL_LIGHT0, GL_POSITION, sun);  // set under the view matrix: a world direction
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glEnable(GL_LIGHTING);
    for (const Item& item : frame.translucent) {
        DrawItem(frame, item);
    }
    glDisable(GL_LIGHTING);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void SceneRenderer::DrawItem(const Frame& frame, const Item& item) {
    const engine::Renderer& r = *item.renderer;
    const engine::Transform& t = r.object().transform();
    const float hit = fx_.HitGlow(r.object(), frame.now);
    const engine::Color c = Mix(r.material.color, {1, 1, 1, r.material.color.a}, hit);
    if (!item.model) {
        glColor4f(c.r, c.g, c.b, c.a);
        DrawMesh(static_cast<Piece>(r.shape),
                 ModelMatrix(t.position(), t.rotation(), engine::Scale(r.size, t.lossyScale())));
        return;
    }
    glPushMatrix();
    glMultMatrixf(ModelMatrix(t.position(), t.rotation(), t.lossyScale() * Grown(r.model)).m);
    if (hit <= 0) {
        Baked(*item.model, c, false).Draw();
    }
    for (const Part& part : item.model->parts) {
        if (hit <= 0 && !part.lit) {
            continue;
        }
        const engine::Color pc = PartColour(part, c, hit);
        if (part.lit) {
            glDisable(GL_LIGHTING);
            const engine::Color lit = frame.Tinted(pc, c.a);
            glColor4f(lit.r, lit.g, lit.b, lit.a);
        } else {
            glColor4f(pc.r, pc.g, pc.b, c.a);
        }
        DrawMesh(part.piece, ModelMatrix(part.at, engine::Quat::Euler(part.turn), part.size));
        if (part.lit) {
            glEnable(GL_LIGHTING);
        }
    }
    glPopMatrix();
}

void SceneRenderer::AddShots(const Frame& frame) {
    // Short bright tracers along their flight, additive: a streak facing the eye, its bright core
    // at the head fading out to the tail and the edges; two triangles a shot, since a software
    // rasteriser pays for every triangle it sets up.
    const engine::Vec3 eye = frame.view.eye;
    for (const Item& item : frame.shots) {
        const engine::SceneObject& o = item.renderer->object();
        const engine::Vec3 p = o.transform().position();
        const engine::Vec3 motion = fx_.Motion(o);
        const engine::Color c = item.renderer->material.color;
        const engine::Vec3 toEye = (eye - p).Normalized();
        const float len = motion.Length();
        // A shot not yet moving is a small bright diamond.
        const bool still = len < 1e-4f;
        const engine::Vec3 along = still ? engine::Cross(toEye, {1, 0, 0}).Normalized() : motion * (1 / len);
        const float tail = still ? 0.16f : std::clamp(len * 1.5f, 0.5f, 1.4f);
        const engine::Vec3 side = engine::Cross(along, toEye).Normalized() * 0.11f;
        const engine::Vec3 head = still ? p + along * 0.08f : p;
        const std::uint32_t core = frame_.AddCorner(head, frame.Tinted(Mix(c, {1, 1, 1, 1}, 0.7f), 1));
        const std::uint32_t left = frame_.AddCorner(head - side, frame.Tinted(c, 0.35f));
        const std::uint32_t right = frame_.AddCorner(head + side, frame.Tinted(c, 0.35f));
        const std::uint32_t end = frame_.AddCorner(head - along * tail, frame.Tinted(c, 0));
        frame_.AddTriangle(left, core, end);
        frame_.AddTriangle(core, right, end);
    }
}

void SceneRenderer::DrawFlashes(engine::World& world, const Frame& frame) {
    // A playing particle system is a small pulsing flash; each new play adds a bright burst of light
    // at the muzzle. Flashes sit inside the guns that fire them, so they skip the depth test.
    frame_.Clear();
    for (const engine::ParticleSystem* p : world.FindObjectsOfType<engine::ParticleSystem>()) {
        if (!p->enabled() || !p->isPlaying()) {
            continue;
        }
        const float s = 0.3f * (0.75f + 0.25f * std::sin(frame.now * 40.0f));
        frame_.Add(MeshOf(Piece::Sphere), Ball(p->object().transform().position(), s),
                   frame.Tinted(p->color, 0.5f));
    }
    for (const SceneFx::Flash& f : fx_.flashes()) {
        const float t = std::clamp((frame.now - f.born) / SceneFx::kFlashLife, 0.0f, 1.0f);
        const float s = f.size * (1.2f - 0.6f * t);
        frame_.Add(MeshOf(Piece::Sphere), Ball(f.at, s),
                   frame.Tinted(Mix(f.colour, {1, 1, 1, 1}, 0.5f), 0.9f * (1 - t)));
        for (float turn : {45.0f, -45.0f}) {
            frame_.Add(MeshOf(Piece::Box),
                       ModelMatrix(f.at, engine::Quat::Euler(0, 0, turn), {s * 2.2f, s * 0.25f, s * 0.25f}),
                       frame.Tinted(f.colour, 0.6f * (1 - t)));
        }
    }
    glDisable(GL_DEPTH_TEST);
    DrawAdditive();
    glEnable(GL_DEPTH_TEST);
}

void SceneRenderer::AddBursts(const Frame& frame) {
    // A swelling flash and debris thrown out and falling, additive.
    for (const SceneFx::Burst& b : fx_.bursts()) {
        const float age = frame.now - b.born;
        const float t = std::clamp(age / SceneFx::kBurstLife, 0.0f, 1.0f);
        const float big = b.kill ? 1.8f : 1.0f;
        const float ring = (0.6f + 2.2f * std::sqrt(t)) * big;
        frame_.Add(MeshOf(Piece::Sphere), Ball(b.at, ring),
                   frame.Tinted(Mix(b.colour, {1, 0.9f, 0.6f, 1}, 0.6f), 0.55f * (1 - t)));
        if (b.kill) {
            // An enemy's death: a white core at once and a shock ring racing out over the ground.
            frame_.Add(MeshOf(Piece::Sphere), Ball(b.at, 1.2f * (1 - t)),
                       frame.Tinted({1, 1, 0.9f, 1}, 1 - t));
            const float shock = 1 + 7 * std::sqrt(t);
            frame_.Add(MeshOf(Piece::Disc),
                       ModelMatrix({b.at.x, 0.06f, b.at.z}, engine::Quat::Identity(), {shock, 1, shock}),
                       frame.Tinted({1, 0.75f, 0.3f, 1}, 0.5f * (1 - t)));
        }
        const engine::Color debris = frame.Tinted(b.colour, 1 - t * 0.8f);
        for (int i = 0; i < (b.kill ? 18 : 10); ++i) {
            const engine::Vec3 d = Spark(i);
            const engine::Vec3 at{b.at.x + d.x * 4 * big * age,
                                  std::max(0.1f, b.at.y + d.y * 6 * age - 9 * age * age),
                                  b.at.z + d.z * 4 * big * age};
            const float s = 0.22f * (1 - t * 0.5f);
            frame_.Add(
                MeshOf(Piece::Box),
                ModelMatrix(at, engine::Quat::Euler(age * 400, static_cast<float>(i) * 37, 0), {s, s, s}),
                debris);
        }
    }
}

}  // namespace viewer
