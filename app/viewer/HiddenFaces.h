#pragma once
// Finds the triangles of a model's pieces that lie wholly inside another of its solid pieces: the
// solid's own faces cover them from every eye, so a baked model need not carry them.

#include <cstdint>
#include <vector>

#include "app/viewer/Meshes.h"
#include "app/viewer/ViewMath.h"

namespace viewer {

// A closed convex piece as placed in its model: the planes of its faces, facing out.
class Solid {
  public:
    // `mesh` must be closed and convex (a box, sphere, capsule, cylinder or cone).
    Solid(const Mesh& mesh, const Mat4& at);
    // Whether `p` is inside by more than `margin`.
    bool Holds(engine::Vec3 p, float margin) const;

  private:
    struct Plane {
        float nx, ny, nz, d;  // unit outward normal; n . p + d is the distance out
    };
    std::vector<Plane> planes_;
};

// The indices of the triangles of `mesh`, placed by `at`, that are not wholly inside one of `solids`
// by `margin` (a convex solid holding all three corners holds the whole triangle).
std::vector<std::uint32_t> TrianglesShown(const Mesh& mesh, const Mat4& at,
                                          const std::vector<const Solid*>& solids, float margin);

}  // namespace viewer
