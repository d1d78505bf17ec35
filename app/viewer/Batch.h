#pragma once
// Triangles of many pieces gathered into one set of arrays (position, normal, colour) and drawn
// with one call: a software rasteriser pays per call and per vertex, so models are baked once into
// a batch each, and the frame's models, tracers and shadows go into one batch each.

#include <cstdint>
#include <vector>

#include "app/viewer/Meshes.h"
#include "app/viewer/ViewMath.h"
#include "engine/Math.h"

namespace viewer {

class Batch {
  public:
    void Clear();
    // Adds `mesh` placed by `model` in colour `colour`.
    void Add(const Mesh& mesh, const Mat4& model, engine::Color colour);
    // Adds the triangles of `other`, in their colours, placed by `model`.
    void Add(const Batch& other, const Mat4& model);
    bool empty() const { return indices_.empty(); }
    int vertexCount() const { return static_cast<int>(positions_.size() / 3); }
    // Draws the triangles with their colours, and their normals when `lit`; needs a current context.
    // Unlit, the normals would only be copied and fetched for nothing.
    void Draw(bool lit = true) const;

  private:
    std::vector<float> positions_, normals_;
    std::vector<std::uint8_t> colours_;
    std::vector<std::uint32_t> indices_;
};

// Draws `mesh` alone in the current colour; needs a current context.
void DrawMeshNow(const Mesh& mesh);

}  // namespace viewer
