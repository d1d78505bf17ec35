#pragma once
// Draws the 3D part of a frame: every active object with a Renderer as a lit shape or its named
// model, with blob shadows, lane markings on the ground, shots as tracers, playing particle
// systems and fresh shots as flashes, hits and deaths as flashes and bursts, and lights that are
// on as glows, seen through a View.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/viewer/Batch.h"
#include "app/viewer/Meshes.h"
#include "app/viewer/Models.h"
#include "app/viewer/SceneFx.h"
#include "app/viewer/ViewMath.h"
#include "engine/World.h"

struct ImDrawList;

namespace viewer {

// A uniform veil over the whole 3D view (a page's full-screen backdrop): every pixel of the view
// becomes pixel * scale + add. Drawing it into the view's own colours costs nothing, where a
// blended full-screen quad costs a software rasteriser a whole extra pass.
struct ScreenTint {
    float scale = 1;
    engine::Color add{0, 0, 0, 0};
};

class SceneRenderer {
  public:
    // Needs a current OpenGL context: the meshes are compiled into it.
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;
    // Clears to `background` and draws the world under `tint`; needs a current OpenGL context.
    void Draw(engine::World& world, const View& view, engine::Color background, const ScreenTint& tint = {});
    // The hit numbers of the last Draw, as text over the 3D view (before the pages, which cover them).
    void DrawPops(ImDrawList& draw, const View& view) const;

  private:
    struct Frame;  // what one Draw gathers and shares between its passes
    struct Item;

    // The passes of a frame, in their order.
    void DrawGround(const Frame& frame);
    void DrawOnGround(const Frame& frame);
    void DrawLightGlows(engine::World& world, const Frame& frame);
    void DrawModels(const Frame& frame);
    void DrawTranslucent(const Frame& frame);
    void DrawFlashes(engine::World& world, const Frame& frame);
    // Additive looks gathered into frame_, for DrawAdditive.
    void AddPickupGlows(const Frame& frame);
    void AddShots(const Frame& frame);
    void AddBursts(const Frame& frame);

    // frame_ unlit and added to what is there, without depth writes (glows, tracers, flashes).
    void DrawAdditive();
    // One item into frame_: its model (or shape) placed, lit by the frame's sun, whitened by a hit.
    void AddItem(const Frame& frame, const Item& item);
    // One item drawn at once with the pipeline's light (see-through ones, blended in their order).
    void DrawItem(const Frame& frame, const Item& item);
    void DrawMesh(Piece piece, const Mat4& model);
    // A piece's mesh; `far` the coarser one.
    const Mesh& MeshOf(Piece piece, bool far = false) const {
        return (far ? farMeshes_ : meshes_)[static_cast<std::size_t>(piece)];
    }
    // The model in that colour as one batch, made on first use; `far` leaves out the small parts
    // and uses coarser rounds, for a model only a few pixels high.
    const Batch& Baked(const Model& model, engine::Color colour, bool far);
    // The model's outline hull as one batch in `colour`, made on first use: its coarse solid pieces.
    const Batch& Rim(const Model& model, engine::Color colour);

    std::vector<Mesh> meshes_;     // one a piece
    std::vector<Mesh> farMeshes_;  // one a piece, coarser
    Mesh shadow_, farShadow_;      // a blob shadow: a disc of few sides, fewer far off
    // By model (FindModel keeps each for good) and colour.
    std::map<std::pair<const Model*, std::uint32_t>, Batch> baked_, bakedFar_, rims_;
    Batch frame_ = Batch::Unlit();  // what is gathered anew for each draw call of the frame
    SceneFx fx_;
    float lastNow_ = 0;
};

}  // namespace viewer
