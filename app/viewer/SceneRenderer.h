#pragma once
// Draws the 3D part of a frame: every active object with a Renderer as a lit shape, playing
// particle systems as flashes and lights that are on as glows, seen through a View.

#include <array>

#include "app/viewer/Meshes.h"
#include "app/viewer/ViewMath.h"
#include "engine/World.h"

namespace viewer {

class SceneRenderer {
  public:
    SceneRenderer();
    // Clears to `background` and draws the world; needs a current OpenGL context.
    void Draw(engine::World& world, const View& view, engine::Color background);

  private:
    void DrawMesh(const Mesh& mesh, const Mat4& model);
    std::array<Mesh, 4> meshes_;
};

}  // namespace viewer
