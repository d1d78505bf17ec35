/*
 * Reacts to the pins that pass the pointer: the animation plays from a pin's entry to its exit,
 * and the header shows the prize of the piece the pin belongs to. This is display only, as the
 * prize itself follows from the disc's end angle.
 */
#include "rewards/FortuneWheel/Stopper.h"

#include "engine/SceneObject.h"
#include "rewards/FortuneWheel/GameController.h"
#include "rewards/FortuneWheel/PieceObject.h"

namespace FortuneWheel {

void Stopper::OnFirstFrame() {
    anim = GetComponent<engine::Animator>();
}

void Stopper::OnTriggerEnter2D(engine::Collider& other) {
    if (other.object().tag() != "PinPoint") {
        return;
    }
    anim.With([](engine::Animator& a) { a.SetBool("isPlay", true); });
    engine::SceneObject* parent = other.object().parent();
    // The pin is a child of its piece, so the PieceObject is looked up on the parent.
    PieceObject* piece = parent ? parent->GetComponent<PieceObject>() : nullptr;
    GameController* wheel = GameController::ins();
    // An index may lie past the end once a shorter table has been read.
    if (!piece || !wheel || piece->index < 0 ||
        piece->index >= static_cast<int32_t>(wheel->PiecesOfWheel.size())) {
        return;
    }
    const GameController::PieceFeatures& p = wheel->PiecesOfWheel[static_cast<std::size_t>(piece->index)];
    wheel->rewardImageHeader.With([&](engine::Image& i) { i.sprite = p.rewardIcon; });
    wheel->rewardTextHeader.With([&](engine::Text& t) { t.SetText(std::to_string(p.rewardAmount)); });
}

void Stopper::OnTriggerExit2D(engine::Collider& other) {
    if (other.object().tag() == "PinPoint") {
        anim.With([](engine::Animator& a) { a.SetBool("isPlay", false); });
    }
}

}  // namespace FortuneWheel
