/*
 * Runs on the first frame and switches prize elements on or off from the wheel's piece table. A
 * piece with a prize switches on the elements carrying its category, while an empty piece switches
 * off the element at its own position in the list.
 */
#include "rewards/FortuneWheel/UIProfileController.h"

#include "rewards/FortuneWheel/GameController.h"

namespace FortuneWheel {
namespace {

// The two enumerations order their members differently; they meet by name.
UIProfileController::RewardEnum ByName(GameController::RewardEnum c) {
    using W = GameController::RewardEnum;
    using U = UIProfileController::RewardEnum;
    switch (c) {
        case W::Gold:
            return U::Gold;
        case W::Life:
            return U::Life;
        case W::Energy:
            return U::Energy;
        case W::Gem1:
            return U::Gem1;
        case W::Gem2:
            return U::Gem2;
        case W::Gem3:
            return U::Gem3;
        case W::Gem4:
            return U::Gem4;
        case W::Money:
            return U::Money;
        case W::None:
            break;
    }
    return U::None;
}

}  // namespace

void UIProfileController::OnFirstFrame() {
    GameController* wheel = GameController::ins();
    if (!wheel) {
        return;
    }
    for (std::size_t i = 0; i < wheel->PiecesOfWheel.size(); ++i) {
        const GameController::RewardEnum category = wheel->PiecesOfWheel[i].rewardCategory;
        if (category == GameController::RewardEnum::None) {
            // The two lists may differ in length, so an empty piece beyond the last element has
            // nothing to hide.
            if (i < UIProfileElements.size()) {
                UIProfileElements[i].UIElement.With([](engine::SceneObject& o) { o.SetActive(false); });
            }
            continue;
        }
        // The loop runs to the end, so several elements with one category all come on.
        for (MultiDimensional& e : UIProfileElements) {
            if (e.rewardType == ByName(category)) {
                e.UIElement.With([](engine::SceneObject& o) { o.SetActive(true); });
            }
        }
    }
}

}  // namespace FortuneWheel
