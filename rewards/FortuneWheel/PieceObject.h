#pragma once
// One piece of the wheel: its background, prize icon and amount, shown from the wheel's settings.

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Widgets.h"
#include "rewards/FortuneWheel/GameController.h"

namespace FortuneWheel {

class PieceObject : public engine::Component {
  public:
    engine::Ref<engine::Image> backgroundImage;
    engine::Ref<engine::Image> rewardIcon;
    engine::Ref<engine::Text> rewardAmount;
    GameController::RewardEnum rewardCategory = GameController::RewardEnum::None;
    int32_t index = 0;

    void SetValues(int32_t pieceNo);
};

}  // namespace FortuneWheel
