#include "app/viewer/SceneRenderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Effects.h"

namespace viewer {
namespace {

struct Item {
    const engine::Renderer* renderer;
    float depth;
};

}  // namespace

SceneRenderer::SceneRenderer() {
    lists_ = glGenLists(4);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    for (engine::ShapeKind kind : {engine::ShapeKind::Box, engine::ShapeKind::Sphere,
                                   engine::ShapeKind::Capsule, engine::ShapeKind::Plane}) {
        Mesh mesh = MakeMesh(kind);
        glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), mesh.vertices.data());
        glNormalPointer(GL_FLOAT, 6 * sizeof(float), mesh.vertices.data() + 3);
        glNewList(lists_ + static_cast<unsigned>(kind), GL_COMPILE);
        glDrawArrays(GL_TRIANGLES, 0, mesh.vertexCount());
        glEndList();
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

SceneRenderer::~SceneRenderer() {
    glDeleteLists(lists_, 4);
}

void SceneRenderer::DrawMesh(engine::ShapeKind kind, const Mat4& model) {
    glPushMatrix();
    glMultMatrixf(model.m);
    glCallList(lists_ + static_cast<unsigned>(kind));
    glPopMatrix();
}

void SceneRenderer::Draw(engine::World& world, const View& view, engine::Color background,
                         const ScreenTint& tint) {
    const float k = tint.scale;
    const engine::Color add = tint.add;
    glViewport(0, 0, view.width, view.height);
    glClearColor(background.r * k + add.r, background.g * k + add.g, background.b * k + add.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(view.projection.m);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view.view.m);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);  // the world's mirror to OpenGL's axes flips every winding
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

    std::vector<Item> opaque, translucent;
    for (const engine::Renderer* r : world.FindObjectsOfType<engine::Renderer>()) {
        if (!r->enabled()) {
            continue;
        }
        float depth = ProjectToWindow(view, r->object().transform().position()).z;
        (r->material.color.a < 0.999f ? translucent : opaque).push_back({r, depth});
    }
    // Far to near, so see-through shapes blend over what is behind them.
    std::sort(translucent.begin(), translucent.end(),
              [](const Item& a, const Item& b) { return a.depth > b.depth; });

    auto drawItem = [&](const Item& item) {
        const engine::Renderer& r = *item.renderer;
        const engine::Transform& t = r.object().transform();
        engine::Color c = r.material.color;
        glColor4f(c.r, c.g, c.b, c.a);
        DrawMesh(r.shape, ModelMatrix(t.position(), t.rotation(), engine::Scale(r.size, t.lossyScale())));
    };
    const engine::ShapeKind sphere = engine::ShapeKind::Sphere;
    float now = static_cast<float>(world.time().unscaledTime);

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

    for (const Item& item : opaque) {
        drawItem(item);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const Item& item : translucent) {
        drawItem(item);
    }

    // A playing particle system is a small pulsing flash. Flashes sit inside the guns that fire
    // them, so they skip the depth test.
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (const engine::ParticleSystem* p : world.FindObjectsOfType<engine::ParticleSystem>()) {
        if (!p->enabled() || !p->isPlaying()) {
            continue;
        }
        float s = 0.35f * (0.75f + 0.25f * std::sin(now * 40.0f));
        glColor4f(p->color.r * k, p->color.g * k, p->color.b * k, 0.7f);
        DrawMesh(sphere,
                 ModelMatrix(p->object().transform().position(), engine::Quat::Identity(), {s, s, s}));
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

}  // namespace viewer
