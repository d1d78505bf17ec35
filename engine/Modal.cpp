/*
 * Picks the one panel to show by comparing the active ones, and decides from it whether a widget
 * is drawn. Only opening numbers are stored, so each call reflects the current state.
 */
#include "engine/Modal.h"

#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "engine/World.h"

namespace engine {
namespace {

std::uint64_t openings = 0;

// The player's latest panel beats every waiting one; among waiting panels, rank then age.
bool Above(const ModalPanel& a, const ModalPanel& b) {
    if (a.waits != b.waits) {
        return !a.waits;
    }
    if (!a.waits) {
        return a.openedAt() > b.openedAt();
    }
    if (a.rank != b.rank) {
        return a.rank > b.rank;
    }
    return a.openedAt() < b.openedAt();
}

}  // namespace

void ModalPanel::OnEnable() {
    // Re-enabling takes a fresh number, so a reopened panel counts as the newest. One counter
    // serves all worlds; only the order matters.
    openedAt_ = ++openings;
}

ModalPanel* TopModal(const World& world) {
    ModalPanel* top = nullptr;
    for (ModalPanel* m : world.FindObjectsOfType<ModalPanel>()) {
        if (m->isActiveAndEnabled() && (!top || Above(*m, *top))) {
            top = m;
        }
    }
    return top;
}

ModalPanel* ModalOf(const Widget& widget) {
    for (SceneObject* o = &widget.object(); o; o = o->parent()) {
        if (auto* m = o->GetComponent<ModalPanel>()) {
            return m;
        }
    }
    return nullptr;
}

bool IsDrawn(const Widget& widget, const ModalPanel* top) {
    if (!widget.isActiveAndEnabled()) {
        return false;
    }
    const ModalPanel* own = ModalOf(widget);
    // A widget outside any panel is drawn even while one is open.
    return !own || own == top;
}

}  // namespace engine
