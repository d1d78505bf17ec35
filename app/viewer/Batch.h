#pragma once
// Triangles of many pieces gathered into one vertex array (position, normal, colour) and drawn
// with one call: a software rasteriser pays per call, per vertex and per triangle, so models are
// baked once into a batch each, and the frame's models, tracers and shadows go into one batch each.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "app/viewer/Meshes.h"
#include "app/viewer/ViewMath.h"
#include "engine/Math.h"

namespace viewer {

// The scene's one light, a sun, as the fixed-function pipeline computes it (no specular, no
// attenuation): colour * (ambient + diffuse * max(0, n . towards)) + add, clamped to 0..1.
struct Sunlight {
    engine::Vec3 towards;  // unit vector toward the sun
    float ambient = 0, diffuse = 0;
    engine::Color add{0, 0, 0, 0};
    engine::Color Light(engine::Color c, engine::Vec3 normal) const {
        const float light = ambient + diffuse * std::max(0.0f, engine::Dot(normal, towards));
        return {c.r * light + add.r, c.g * light + add.g, c.b * light + add.b, c.a};
    }
};

// How a solid model is seen in a frame: lit by the sun here, so that the batch is drawn unlit and
// the light costs the driver nothing, and from an eye, so that the faces turned away from it are
// left out before the driver sets them up.
struct Seen {
    Sunlight sun;
    engine::Vec3 eye;
};

class Batch {
  public:
    Batch() = default;
    // A batch only ever drawn unlit keeps no normals: placing one costs a square root a corner.
    static Batch Unlit() {
        Batch b;
        b.normals_ = false;
        return b;
    }
    void Clear();
    // Adds `mesh` placed by `model` in colour `colour`, as `seen` if given.
    void Add(const Mesh& mesh, const Mat4& model, engine::Color colour, const Seen* seen = nullptr);
    // Adds the triangles of `other`, in their colours, placed by `model`, as `seen` if given.
    void Add(const Batch& other, const Mat4& model, const Seen* seen = nullptr);
    // Adds only the triangles of `other` turned away from `eye`, unlit in their colours, placed by
    // `model`: the far side of a solid, all an outline drawn behind it shows.
    void AddFarSide(const Batch& other, const Mat4& model, engine::Vec3 eye);
    // Adds a corner for unlit triangles (its normal points up) and returns its index.
    std::uint32_t AddCorner(engine::Vec3 at, engine::Color colour);
    void AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    bool empty() const { return indices_.empty(); }
    int vertexCount() const { return static_cast<int>(vertices_.size()); }
    int triangleCount() const { return static_cast<int>(indices_.size() / 3); }
    // Triangle `t`'s corner `k` (0..2) as it will be drawn: where it is and its colour.
    struct Corner {
        engine::Vec3 at;
        std::array<std::uint8_t, 4> colour;
    };
    Corner corner(int t, int k) const {
        const Vertex& v = vertices_[indices_[static_cast<std::size_t>(t) * 3 + static_cast<std::size_t>(k)]];
        return {{v.position[0], v.position[1], v.position[2]},
                {v.colour[0], v.colour[1], v.colour[2], v.colour[3]}};
    }
    // Draws the triangles with their colours, and their normals when `lit` (not for an Unlit batch);
    // needs a current context. Unlit, the normals would only be copied and fetched for nothing.
    void Draw(bool lit = true) const;

  private:
    struct Vertex {
        // Left unset, not defaulted: a defaulted one would have a resize zero every vertex it adds,
        // and every vertex added is written at once.
        Vertex() {}  // NOLINT(modernize-use-equals-default)
        float position[3];
        float normal[3];
        std::uint8_t colour[4];
    };
    // A triangle's own normal, turned the way its corners' normals point (outward), and its first
    // corner: all that is needed to tell which side of it an eye is on.
    struct Face {
        engine::Vec3 normal, corner;
    };
    template <class Corners>
    static Face FaceOf(const Corners& corners, std::uint32_t a, std::uint32_t b, std::uint32_t c);
    struct MeshCorners;
    struct BatchCorners;
    // Which triangles Append keeps, seen from an eye.
    enum class Side { Near, Far };
    // Appends `count` corners placed by `model` and the triangles of `indices` over them; with an
    // eye, only the triangles on that side of it and the corners they use, lit by `sun` if given.
    template <class Corners>
    void Append(const Corners& corners, std::size_t count, const std::vector<std::uint32_t>& indices,
                const Mat4& model, const engine::Vec3* eye, Side side, const Sunlight* sun);
    // Adds the triangles of `indices` through `to`, their corners in the other order if `mirrored`.
    template <class To>
    void AddIndices(const std::vector<std::uint32_t>& indices, bool mirrored, const To& to);

    // The faces of the triangles, kept once asked for: a baked model is seen from a new eye every frame.
    const std::vector<Face>& Faces() const;

    std::vector<Vertex> vertices_;
    std::vector<std::uint32_t> indices_;
    mutable std::vector<Face> faces_;
    bool normals_ = true;
    // Append's scratch: the triangles kept, and where each corner went (kUnused: nowhere).
    static constexpr std::uint32_t kUnused = ~0u;
    std::vector<std::uint32_t> kept_, used_;
};

// Draws `mesh` alone in the current colour; needs a current context.
void DrawMeshNow(const Mesh& mesh);

}  // namespace viewer
