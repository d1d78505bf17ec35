#include "rewards/FortuneWheel/WheelView.h"

#include <cmath>

#include "engine/SceneObject.h"
#include "rewards/FortuneWheel/PieceObject.h"

namespace FortuneWheel {

void WheelView::PieceCentre(int index, float wheelAngle, float* x, float* y) const {
    // A piece's pin points away from the centre at 180° of its own turn; the pointer is at the top.
    constexpr float kDegToRad = 3.14159265f / 180.0f;
    const float a = (wheelAngle + 45.0f * static_cast<float>(index) + 180.0f) * kDegToRad;
    *x = centerX + radius * std::cos(a) / aspect;
    *y = centerY - radius * std::sin(a);
}

void WheelView::OnAfterFrame() {
    GameController* w = wheel.get();
    if (!w || !w->wheelParent) {
        return;
    }
    for (engine::SceneObject* child : w->wheelParent->children()) {
        PieceObject* piece = child->GetComponent<PieceObject>();
        if (!piece) {
            continue;
        }
        // Every piece is laid where the first piece sits at rest: its own turn (45° a piece) and
        // the disc's turn, about the hub, carry it to its place on the wheel as it is drawn.
        float x = 0, y = 0;
        PieceCentre(0, 0, &x, &y);
        const float half = pieceSize / 2;
        const float halfX = half / aspect;
        piece->backgroundImage.With([&](engine::Image& i) {
            i.rect = {x - halfX, y - half, 2 * halfX, pieceSize};
        });
        piece->rewardAmount.With([&](engine::Text& t) {
            t.rect = {x - halfX, y - half * 0.45f, 2 * halfX, half * 0.9f};
        });
        piece->rewardIcon.With([&](engine::Image& i) {
            i.rect = {x - halfX * 0.3f, y - half * 0.9f, halfX * 0.6f, half * 0.4f};
        });
    }
}

}  // namespace FortuneWheel
