#pragma once
// A panel that pages through a list of images, one shown at a time.

#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"

class ImageSwitcher : public engine::Component {
  public:
    engine::Ref<engine::SceneObject> panel;
    std::vector<engine::Ref<engine::SceneObject>> images;
    int32_t currentIndex = 0;

    void OnFirstFrame() override;
    void ActivateNextImage();
    void close();

  private:
    void ShowOnly(int index);
};
