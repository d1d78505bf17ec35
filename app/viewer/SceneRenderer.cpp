#include "app/viewer/SceneRenderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/viewer/Models.h"
#include "engine/Effects.h"
#include "engine/SceneObject.h"

namespace viewer {
namespace {

struct Item {
    const engine::Renderer* renderer;
    const Model* model;
    float depth;
};

constexpr int kPieces = static_cast<int>(Piece::Count);

Mesh PieceMesh(Piece piece) {
    switch (piece) {
        case Piece::Box:
            return MakeBox();
        case Piece::Sphere:
            return MakeSphere(8, 6);
        case Piece::Capsule:
            return MakeCapsule(12, 8);
        case Piece::Plane:
            return MakePlane();
        case Piece::Cylinder:
            return MakeCylinder(8);
        case Piece::Cone:
            return MakeCone(8);
        case Piece::Cross:
            return MakeCross();
        case Piece::Disc:
        case Piece::Count:
            break;
    }
    return MakeDisc(16);
}

engine::Color Mix(engine::Color a, engine::Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A direction of the burst's debris, the same for every burst.
engine::Vec3 Spark(int i) {
    float a = static_cast<float>(i) * 2.39996f;  // the golden angle spreads them evenly
    float up = 0.35f + 0.5f * static_cast<float>((i * 7) % 5) / 4.0f;
    return {std::cos(a), up, std::sin(a)};
}

}  // namespace

SceneRenderer::SceneRenderer() {
    for (int i = 0; i < kPieces; ++i) {
        meshes_.push_back(PieceMesh(static_cast<Piece>(i)));
    }
}

SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::DrawMesh(int piece, const Mat4& model) {
    glPushMatrix();
    glMultMatrixf(model.m);
    DrawMeshNow(meshes_[static_cast<std::size_t>(piece)]);
    glPopMatrix();
}

const Batch& SceneRenderer::Baked(const std::string& name, const Model& model, engine::Color colour) {
    auto byte = [](float v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    const std::uint32_t key =
        byte(colour.r) << 24 | byte(colour.g) << 16 | byte(colour.b) << 8 | byte(colour.a);
    auto [it, added] = baked_.try_emplace({name, key});
    if (added) {
        for (const Part& part : model.parts) {
            if (part.lit) {
                continue;  // drawn unlit on their own
            }
            engine::Color pc = part.body
                                   ? engine::Color{colour.r * part.colour.r, colour.g * part.colour.g,
                                                   colour.b * part.colour.b, colour.a}
                                   : engine::Color{part.colour.r, part.colour.g, part.colour.b, colour.a};
            it->second.Add(meshes_[static_cast<std::size_t>(part.piece)],
                           ModelMatrix(part.at, engine::Quat::Euler(part.turn), part.size), pc);
        }
    }
    return it->second;
}

void SceneRenderer::Draw(engine::World& world, const View& view, engine::Color background,
                         const ScreenTint& tint) {
    const float k = tint.scale;
    const engine::Color add = tint.add;
    const float now = static_cast<float>(world.time().unscaledTime);
    fx_.Update(world, now);

    glViewport(0, 0, view.width, view.height);
    glClearColor(background.r * k + add.r, background.g * k + add.g, background.b * k + add.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(view.projection.m);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view.view.m);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    // A sun from above, slightly toward the usual camera side, with strong ambient so colours read.
    const GLfloat sun[4] = {0.3f, 1.0f, -0.6f, 0};
    // The tint scales the light and adds its colour as emission: lit colour * scale + add.
    const GLfloat diffuse[4] = {0.55f * k, 0.55f * k, 0.55f * k, 1};
    const GLfloat ambient[4] = {0.5f * k, 0.5f * k, 0.5f * k, 1};
    const GLfloat emission[4] = {add.r, add.g, add.b, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    glLightfv(GL_LIGHT0, GL_POSITION, sun);  // set under the view matrix: a world direction
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    const GLfloat noAmbient[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, noAmbient);

    std::vector<Item> opaque, translucent, shots, grounds;
    for (const engine::Renderer* r : world.FindObjectsOfType<engine::Renderer>()) {
        if (!r->enabled()) {
            continue;
        }
        if (r->model == "shot") {
            shots.push_back({r, nullptr, 0});
            continue;
        }
        const Model* model = r->model.empty() ? nullptr : FindModel(r->model);
        if (r->model == "ground" && r->material.color.a >= 0.999f) {
            grounds.push_back({r, nullptr, 0});
            continue;
        }
        float depth = ProjectToWindow(view, r->object().transform().position()).z;
        (r->material.color.a < 0.999f ? translucent : opaque).push_back({r, model, depth});
    }
    // Far to near, so see-through shapes blend over what is behind them.
    std::sort(translucent.begin(), translucent.end(),
              [](const Item& a, const Item& b) { return a.depth > b.depth; });

    // Colour of a lit piece under the tint when it is unlit: colour * scale + add.
    auto unlitColour = [&](engine::Color c, float alpha) {
        glColor4f(c.r * k + add.r, c.g * k + add.g, c.b * k + add.b, alpha);
    };
    auto drawItem = [&](const Item& item) {
        const engine::Renderer& r = *item.renderer;
        const engine::Transform& t = r.object().transform();
        const float hit = fx_.HitGlow(r.object(), now);
        engine::Color c = Mix(r.material.color, {1, 1, 1, r.material.color.a}, hit);
        if (!item.model) {
            glColor4f(c.r, c.g, c.b, c.a);
            DrawMesh(static_cast<int>(r.shape),
                     ModelMatrix(t.position(), t.rotation(), engine::Scale(r.size, t.lossyScale())));
            return;
        }
        glPushMatrix();
        glMultMatrixf(ModelMatrix(t.position(), t.rotation(), t.lossyScale()).m);
        // Baked into one batch a model and colour; a fresh hit draws it piece by piece, whitened.
        if (hit <= 0) {
            Baked(r.model, *item.model, c).Draw();
        }
        for (const Part& part : item.model->parts) {
            if (hit <= 0 && !part.lit) {
                continue;
            }
            engine::Color pc =
                part.body ? engine::Color{c.r * part.colour.r, c.g * part.colour.g, c.b * part.colour.b, c.a}
                          : Mix(part.colour, {1, 1, 1, 1}, hit);
            if (part.lit) {
                glDisable(GL_LIGHTING);
                unlitColour(pc, c.a);
            } else {
                glColor4f(pc.r, pc.g, pc.b, c.a);
            }
            DrawMesh(static_cast<int>(part.piece),
                     ModelMatrix(part.at, engine::Quat::Euler(part.turn), part.size));
            if (part.lit) {
                glEnable(GL_LIGHTING);
            }
        }
        glPopMatrix();
    };
    const int sphere = static_cast<int>(Piece::Sphere);
    const int box = static_cast<int>(Piece::Box);
    const int disc = static_cast<int>(Piece::Disc);

    // Glows of the lights that are on come first, unlit, additive and without depth writes: the
    // shapes drawn next cover them, so a glow reads as a halo around what it lights.
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
    for (const engine::Light* l : world.FindObjectsOfType<engine::Light>()) {
        if (!l->on()) {
            continue;
        }
        glColor4f(l->color.r * k, l->color.g * k, l->color.b * k, 0.15f * std::min(l->intensity, 3.0f));
        float s = std::clamp(l->range * 0.25f, 0.3f, 2.5f);
        DrawMesh(sphere,
                 ModelMatrix(l->object().transform().position(), engine::Quat::Identity(), {s, s, s}));
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);

    // Opaque models go into one batch for the frame, their lit pieces into another: two draws for
    // all of them. A fresh hit draws its model on its own, whitened. The closed shapes' far sides
    // are left out: the world's mirror to OpenGL's axes makes their front faces turn clockwise.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    frame_.Clear();
    glowing_.Clear();
    for (const Item& item : opaque) {
        if (!item.model || fx_.HitGlow(item.renderer->object(), now) > 0) {
            drawItem(item);
            continue;
        }
        const engine::Renderer& r = *item.renderer;
        const engine::Transform& t = r.object().transform();
        const Mat4 place = ModelMatrix(t.position(), t.rotation(), t.lossyScale());
        frame_.Add(Baked(r.model, *item.model, r.material.color), place);
        for (const Part& part : item.model->parts) {
            if (part.lit) {
                glowing_.Add(
                    meshes_[static_cast<std::size_t>(part.piece)],
                    place * ModelMatrix(part.at, engine::Quat::Euler(part.turn), part.size),
                    {part.colour.r * k + add.r, part.colour.g * k + add.g, part.colour.b * k + add.b, 1});
            }
        }
    }
    // The batch's normals are unit length in the world, and the view turns without scaling them.
    glDisable(GL_NORMALIZE);
    frame_.Draw();
    glEnable(GL_NORMALIZE);
    glDisable(GL_LIGHTING);
    glowing_.Draw(false);
    glEnable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    // The ground: bands of two shades across the course near the eye, so motion reads, and plain
    // ground beyond; drawn as tiles rather than the plane and a veil over it (one fill, not two).
    const engine::Vec3 eye = view.eye;
    glNormal3f(0, 1, 0);
    for (const Item& g : grounds) {
        const engine::Transform& t = g.renderer->object().transform();
        const engine::Vec3 size = engine::Scale(g.renderer->size, t.lossyScale());
        const engine::Vec3 at = t.position();
        const float y = at.y, halfX = size.x * 0.5f;
        const float zMin = at.z - size.z * 0.5f, zMax = at.z + size.z * 0.5f;
        const float z0 = std::clamp(std::floor((eye.z - 20) / 8) * 8, zMin, zMax);
        const float z1 = std::clamp(eye.z + 140, zMin, zMax);
        const engine::Color c =
            Mix(g.renderer->material.color, {1, 1, 1, 1}, fx_.HitGlow(g.renderer->object(), now));
        auto band = [&](float from, float to, float shade) {
            glColor4f(c.r * shade, c.g * shade, c.b * shade, 1);
            glVertex3f(at.x - halfX, y, from);
            glVertex3f(at.x + halfX, y, from);
            glVertex3f(at.x + halfX, y, to);
            glVertex3f(at.x - halfX, y, to);
        };
        glBegin(GL_QUADS);
        band(zMin, z0, 1);
        for (float z = z0; z < z1; z += 4) {
            band(z, std::min(z + 4, z1), static_cast<int>(std::floor(z / 4)) % 2 == 0 ? 1.0f : 0.9f);
        }
        band(z1, zMax, 1);
        glEnd();
    }

    // Lane markings, blob shadows and pickup glows lie on what is drawn so far, unlit.
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const Item& g : grounds) {
        const engine::Transform& t = g.renderer->object().transform();
        const engine::Vec3 size = engine::Scale(g.renderer->size, t.lossyScale());
        const engine::Vec3 at = t.position();
        const float y = at.y + 0.02f;
        const float halfX = size.x * 0.5f;
        // Lanes on the course and dashes down the middle, near the eye only.
        const float z0 = std::max(at.z - size.z * 0.5f, eye.z - 20),
                    z1 = std::min(at.z + size.z * 0.5f, eye.z + 140);
        const float laneX = std::min(halfX - 0.5f, 6.0f);
        unlitColour({1, 1, 1, 1}, 0.18f);
        glBegin(GL_QUADS);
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
        glEnd();
    }
    frame_.Clear();
    for (const Item& item : opaque) {
        if (!item.model || item.model->shadow <= 0) {
            continue;
        }
        const engine::Vec3 p = item.renderer->object().transform().position();
        const float r = item.model->shadow * 2;
        frame_.Add(meshes_[static_cast<std::size_t>(disc)],
                   ModelMatrix({p.x, 0.03f, p.z}, engine::Quat::Identity(), {r, 1, r}), {0, 0, 0, 0.32f});
    }
    frame_.Draw(false);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (const Item& item : opaque) {
        if (!item.model || !item.model->glow) {
            continue;
        }
        const engine::Vec3 p = item.renderer->object().transform().position();
        const engine::Color c = item.renderer->material.color;
        const float pulse = 0.5f + 0.5f * std::sin(now * 5.0f);
        unlitColour(Mix(c, {1, 1, 1, 1}, 0.4f), 0.22f + 0.18f * pulse);
        const float s = 2.0f + 0.3f * pulse;
        DrawMesh(sphere, ModelMatrix({p.x, p.y + 0.6f, p.z}, engine::Quat::Identity(), {s, s, s}));
        DrawMesh(disc, ModelMatrix({p.x, 0.04f, p.z}, engine::Quat::Identity(), {s, 1, s}));
    }

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LIGHTING);
    for (const Item& item : translucent) {
        drawItem(item);
    }
    glDisable(GL_LIGHTING);

    // Shots are short bright tracers along their flight, additive.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    frame_.Clear();
    auto tinted = [&](engine::Color c, float alpha) {
        return engine::Color{c.r * k + add.r, c.g * k + add.g, c.b * k + add.b, alpha};
    };
    const Mesh& boxMesh = meshes_[static_cast<std::size_t>(box)];
    const Mesh& cross = meshes_[static_cast<std::size_t>(Piece::Cross)];
    for (const Item& item : shots) {
        const engine::SceneObject& o = item.renderer->object();
        const engine::Vec3 p = o.transform().position();
        const engine::Vec3 motion = fx_.Motion(o);
        const engine::Color c = item.renderer->material.color;
        const float len = motion.Length();
        if (len < 1e-4f) {
            frame_.Add(boxMesh, ModelMatrix(p, engine::Quat::Identity(), {0.16f, 0.16f, 0.16f}),
                       tinted(Mix(c, {1, 1, 1, 1}, 0.5f), 1));
            continue;
        }
        const engine::Quat along = engine::Quat::LookRotation(motion * (1 / len));
        const float tail = std::clamp(len * 1.5f, 0.5f, 1.4f);
        const engine::Vec3 mid = p - motion * (0.5f * tail / len);
        frame_.Add(cross, ModelMatrix(mid, along, {0.2f, 0.2f, tail}), tinted(c, 0.55f));
        frame_.Add(cross, ModelMatrix(mid, along, {0.08f, 0.08f, tail}),
                   tinted(Mix(c, {1, 1, 1, 1}, 0.7f), 1));
    }
    frame_.Draw(false);

    // A playing particle system is a small pulsing flash; each new play adds a bright burst of
    // light at the muzzle. Flashes sit inside the guns that fire them, so they skip the depth test.
    glDisable(GL_DEPTH_TEST);
    for (const engine::ParticleSystem* p : world.FindObjectsOfType<engine::ParticleSystem>()) {
        if (!p->enabled() || !p->isPlaying()) {
            continue;
        }
        float s = 0.3f * (0.75f + 0.25f * std::sin(now * 40.0f));
        unlitColour(p->color, 0.5f);
        DrawMesh(sphere,
                 ModelMatrix(p->object().transform().position(), engine::Quat::Identity(), {s, s, s}));
    }
    for (const SceneFx::Flash& f : fx_.flashes()) {
        const float t = std::clamp((now - f.born) / SceneFx::kFlashLife, 0.0f, 1.0f);
        const float s = f.size * (1.2f - 0.6f * t);
        unlitColour(Mix(f.colour, {1, 1, 1, 1}, 0.5f), 0.9f * (1 - t));
        DrawMesh(sphere, ModelMatrix(f.at, engine::Quat::Identity(), {s, s, s}));
        unlitColour(f.colour, 0.6f * (1 - t));
        DrawMesh(box, ModelMatrix(f.at, engine::Quat::Euler(0, 0, 45), {s * 2.2f, s * 0.25f, s * 0.25f}));
        DrawMesh(box, ModelMatrix(f.at, engine::Quat::Euler(0, 0, -45), {s * 2.2f, s * 0.25f, s * 0.25f}));
    }
    glEnable(GL_DEPTH_TEST);
    // Death bursts: a swelling flash and debris thrown out and falling.
    for (const SceneFx::Burst& b : fx_.bursts()) {
        const float age = now - b.born;
        const float t = std::clamp(age / SceneFx::kBurstLife, 0.0f, 1.0f);
        const float ring = 0.6f + 2.2f * std::sqrt(t);
        unlitColour(Mix(b.colour, {1, 0.9f, 0.6f, 1}, 0.6f), 0.55f * (1 - t));
        DrawMesh(sphere, ModelMatrix(b.at, engine::Quat::Identity(), {ring, ring, ring}));
        unlitColour(b.colour, 1 - t * 0.8f);
        for (int i = 0; i < 10; ++i) {
            const engine::Vec3 d = Spark(i);
            const engine::Vec3 at{b.at.x + d.x * 4 * age,
                                  std::max(0.1f, b.at.y + d.y * 6 * age - 9 * age * age),
                                  b.at.z + d.z * 4 * age};
            const float s = 0.22f * (1 - t * 0.5f);
            DrawMesh(box, ModelMatrix(at, engine::Quat::Euler(age * 400, static_cast<float>(i) * 37, 0),
                                      {s, s, s}));
        }
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

}  // namespace viewer
