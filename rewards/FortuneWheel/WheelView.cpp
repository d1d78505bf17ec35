#include "rewards/FortuneWheel/WheelView.h"

#include <cmath>

#include "engine/SceneObject.h"
#include "rewards/FortuneWheel/PieceObject.h"

namespace FortuneWheel {
namespace {
constexpr float kInset = 0.015f;  // of the screen's height
}  // namespace

void WheelView::PieceCentre(int index, float wheelAngle, float* x, float* y) const {
    // A piece's pin points away from the centre at 180° of its own turn; the pointer is at the top.
    constexpr float kDegToRad = 3.14159265f / 180.0f;
    const float a = (wheelAngle + 45.0f * static_cast<float>(index) + 180.0f) * kDegToRad;
    *x = centerX + radius * std::cos(a) / aspect;
    *y = centerY - radius * std::sin(a);
}

std::string WheelView::UnitOf(GameController::RewardEnum category, int32_t amount) {
    using R = GameController::RewardEnum;
    const bool one = amount == 1;
    switch (category) {
        case R::Money:
            return "sats";
        case R::Gold:
            return one ? "coin" : "coins";
        case R::Life:
            return one ? "life" : "lives";
        case R::Energy:
            return "energy";
        case R::None:
            return "";
        default:
            return one ? "gem" : "gems";
    }
}

void WheelView::OnAfterFrame() {
    GameController* w = wheel.get();
    if (!w || !w->wheelParent) {
        return;
    }
    const auto& table = w->PiecesOfWheel;
    if (w->rewardIndex >= 0 && static_cast<std::size_t>(w->rewardIndex) < table.size()) {
        const auto& won = table[static_cast<std::size_t>(w->rewardIndex)];
        popupUnit.With([&](engine::Text& t) { t.SetText(UnitOf(won.rewardCategory, won.rewardAmount)); });
    }
    std::size_t index = 0;
    for (engine::SceneObject* child : w->wheelParent->children()) {
        PieceObject* piece = child->GetComponent<PieceObject>();
        if (!piece) {
            continue;
        }
        engine::Text* unit = nullptr;
        if (engine::SceneObject* u = child->FindChild("Unit")) {
            unit = u->GetComponent<engine::Text>();
        }
        if (unit && index < table.size()) {
            unit->SetText(UnitOf(table[index].rewardCategory, table[index].rewardAmount));
        }
        ++index;
        // Every piece is laid where the first piece sits at rest: its own turn (45° a piece) and
        // the disc's turn, about the hub, carry it to its place on the wheel as it is drawn.
        float x = 0, y = 0;
        PieceCentre(0, 0, &x, &y);
        // The piece's things sit a little inside the pins' circle, so the icon stays clear of the
        // rim's dark ring.
        x += kInset / aspect;
        // The piece's slice of the disc: from the hub out to the rim, as wide as a 45° slice
        // there; the window draws it as that slice (sprite "sector").
        piece->backgroundImage.With([&](engine::Image& i) {
            const float rim = radius + pieceSize * 0.62f;
            const float chord = rim * 0.41421356f;  // tan 22.5°
            i.rect = {centerX - rim / aspect, centerY - chord, rim / aspect, 2 * chord};
            i.sprite = "sector";
        });
        // Along the slice from the rim inwards: icon, amount, unit. At rest the piece lies left of the
        // hub, so "inwards" is to the right; each box is square, so it reads the same however the
        // disc has turned it.
        const float side = pieceSize * 0.62f;
        const float sideX = side / aspect;
        piece->rewardIcon.With([&](engine::Image& i) {
            i.rect = {x - sideX * 1.1f, y - side * 0.3f, sideX * 0.6f, side * 0.6f};
        });
        piece->rewardAmount.With([&](engine::Text& t) {
            t.rect = {x - sideX * 0.5f, y - side * 0.5f, sideX, side};
        });
        if (unit) {
            // Square like the others, and wide enough for the longest unit ("energy") on one line
            // at its size when the disc has turned it upright.
            unit->rect = {x + sideX * 0.75f, y - side * 0.6f, sideX * 1.2f, side * 1.2f};
        }
    }
}

}  // namespace FortuneWheel
