#pragma once
// Optional display of the wheel's prize categories: shows the elements of the categories on the
// wheel and hides those of empty pieces.

#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"

namespace FortuneWheel {

class UIProfileController : public engine::Component {
  public:
    enum class RewardEnum : int32_t {
        None = 0,
        Gold = 1,
        Energy = 2,
        Life = 3,
        Gem1 = 4,
        Gem2 = 5,
        Gem3 = 6,
        Gem4 = 7,
        Money = 8
    };
    struct MultiDimensional {
        RewardEnum rewardType = RewardEnum::None;
        engine::Ref<engine::SceneObject> UIElement;
    };
    std::vector<MultiDimensional> UIProfileElements;

    void OnFirstFrame() override;
};

}  // namespace FortuneWheel
