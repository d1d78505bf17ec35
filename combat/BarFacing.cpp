#include "combat/BarFacing.h"

#include "engine/SceneObject.h"

namespace combat {

void FaceMainCamera(engine::World& world, engine::Transform& bar, engine::Ref<engine::SceneObject>& camera) {
    if (!camera) {
        camera = world.FindWithTag("MainCamera");
    }
    engine::SceneObject* seen = camera.get();
    if (!seen) {
        return;
    }
    bar.LookAt(seen->transform().position());
    // The bar's graphic faces its back; a half turn shows its front.
    bar.Rotate(engine::Vec3::Up(), 180.0f);
}

}  // namespace combat
