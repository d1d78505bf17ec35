#pragma once
// Lays the pieces' widgets out on screen beside the wheel's hub; the pieces' and the disc's turns,
// which the window applies to widgets about the hub, put each piece in its place as the disc turns.

#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Widgets.h"
#include "rewards/FortuneWheel/GameController.h"

namespace FortuneWheel {

class WheelView : public engine::Component {
  public:
    engine::Ref<GameController> wheel;
    float centerX = 0.5f, centerY = 0.5f;
    float radius = 0.2f;       // in screen heights
    float aspect = 16.0f / 9;  // screen width over height
    float pieceSize = 0.1f;    // side of a piece's square, in screen heights
    // The prize's unit under the popup's amount ("YOU WON 50 sats"); each piece's own unit is the
    // text called "Unit" on the piece. Both come from the wheel's piece table.
    engine::Ref<engine::Text> popupUnit;

    // The unit a prize of `category` is counted in.
    static std::string UnitOf(GameController::RewardEnum category, int32_t amount);

    void OnAfterFrame() override;
    // Where piece `index` sits on screen for a wheel angle (degrees): the centre of its square.
    void PieceCentre(int index, float wheelAngle, float* x, float* y) const;
};

}  // namespace FortuneWheel
