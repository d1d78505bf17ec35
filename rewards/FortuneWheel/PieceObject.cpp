/*
 * Shows one entry of the wheel's PiecesOfWheel on a piece's widgets. GameController calls
 * SetValues when it creates the piece and again whenever the table changes.
 */
#include "rewards/FortuneWheel/PieceObject.h"

namespace FortuneWheel {

void PieceObject::SetValues(int32_t pieceNo) {
    GameController* wheel = GameController::ins();
    // A number out of range leaves both the index and the picture as they were.
    if (!wheel || pieceNo < 0 || pieceNo >= static_cast<int32_t>(wheel->PiecesOfWheel.size())) {
        return;
    }
    index = pieceNo;
    GameController::PieceFeatures& piece = wheel->PiecesOfWheel[static_cast<std::size_t>(pieceNo)];
    backgroundImage.With([&](engine::Image& b) {
        // A custom list shorter than the wheel covers its first pieces; the rest use their own
        // background.
        if (wheel->useCustomBackgrounds &&
            static_cast<std::size_t>(pieceNo) < wheel->CustomBackgrounds.size()) {
            b.color = engine::Color::White();
            b.sprite = wheel->CustomBackgrounds[static_cast<std::size_t>(pieceNo)];
        } else {
            b.color = piece.backgroundColor;
            b.sprite = piece.backgroundSprite;
        }
    });
    rewardCategory = piece.rewardCategory;
    rewardAmount.With([&](engine::Text& t) { t.SetText(std::to_string(piece.rewardAmount)); });
    for (const GameController::CategoryIcons& icon : wheel->categoryIcons) {
        if (icon.category == piece.rewardCategory) {
            rewardIcon.With([&](engine::Image& i) { i.sprite = icon.rewardIcon; });
            // Written back into the wheel's entry because the popup and the header take their icon
            // from there.
            piece.rewardIcon = icon.rewardIcon;
        }
    }
}

}  // namespace FortuneWheel
