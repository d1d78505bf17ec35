#include "combat/BarFacing.h"

#include "engine/SceneObject.h"

namespace combat {

void FaceMainCamera(engine::World& world, engine::Transform& bar) {
    engine::SceneObject* camera = world.FindWithTag("MainCamera");
    if (!camera) {
        return;
    }
    bar.LookAt(camera->transform().position());
    // The bar's graphic faces its back; a half turn shows its front.
    bar.Rotate(engine::Vec3::Up(), 180.0f);
}

}  // namespace combat
