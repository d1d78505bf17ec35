#pragma once
// Draws the 3D part of a frame: every active object with a Renderer as a lit shape, playing
// particle systems as flashes and lights that are on as glows, seen through a View.

#include "app/viewer/Meshes.h"
#include "app/viewer/ViewMath.h"
#include "engine/World.h"

namespace viewer {

class SceneRenderer {
  public:
    // Needs a current OpenGL context: the meshes are compiled into it.
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;
    // Clears to `background` and draws the world; needs a current OpenGL context.
    void Draw(engine::World& world, const View& view, engine::Color background);

  private:
    void DrawMesh(engine::ShapeKind kind, const Mat4& model);
    // One display list a shape: the driver keeps the vertices, nothing is sent again each frame.
    unsigned lists_ = 0;
};

}  // namespace viewer
