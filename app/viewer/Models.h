#pragma once
// The procedural low-poly models the viewer draws for renderers that name one: each model is a
// few pieces (boxes, spheres, cylinders, cones) placed about the object's feet, facing +z, in the
// renderer's colour or fixed colours. A "+detail" suffix adds that detail's pieces.

#include <string>
#include <vector>

#include "engine/Math.h"

namespace viewer {

// The meshes pieces are made of; the first four are the engine's shapes, in their order.
enum class Piece { Box, Sphere, Capsule, Plane, Cylinder, Cone, Disc, Count };

struct Part {
    Piece piece;
    engine::Vec3 at;
    engine::Vec3 size;
    // With `body` the renderer's colour times this; else this colour as it is.
    engine::Color colour;
    bool body = false;
    engine::Vec3 turn{};  // Euler degrees
    // Drawn unlit and bright (visors, lamps).
    bool lit = false;
};

struct Model {
    std::vector<Part> parts;
    // Radius of the blob shadow on the ground under it; 0 for none.
    float shadow = 0;
    // Glows in its colour (a pickup that wants to be collected).
    bool glow = false;
    // How far from its origin its pieces reach (unscaled).
    float reach = 0;
};

// The model called `name` (with an optional "+detail"), or null when there is none by that name.
const Model* FindModel(const std::string& name);

}  // namespace viewer
