#pragma once
// Indexed triangle meshes of the drawable shapes, made in code: unit box, sphere, capsule, plane,
// and the model pieces (cylinder, cone, disc), each fitting a 1x1x1 box centred on the origin, so
// a shape is scaled by its size.

#include <cstdint>
#include <vector>

#include "engine/Effects.h"

namespace viewer {

struct Mesh {
    // Position + normal, 6 floats a vertex.
    std::vector<float> vertices;
    // Three vertex indices a triangle.
    std::vector<std::uint32_t> indices;
    int vertexCount() const { return static_cast<int>(vertices.size() / 6); }
};

Mesh MakeBox();
Mesh MakeSphere(int slices, int stacks);
// A capsule of diameter 1 and height 1: the caps squash with the height, as a scaled capsule does.
Mesh MakeCapsule(int slices, int stacks);
// A flat square in the xz plane, facing up.
Mesh MakePlane();
Mesh MakeMesh(engine::ShapeKind kind);
// Low-poly pieces of the models: a cylinder and a cone along y, a flat disc facing up.
Mesh MakeCylinder(int slices);
Mesh MakeCone(int slices);
Mesh MakeDisc(int slices);

}  // namespace viewer
