#include "screens/EmptyState.h"

#include "engine/SceneObject.h"

void EmptyState::OnAfterFrame() {
    const engine::Text* text = watched.get();
    const bool empty = !text || text->text.empty();
    // The line itself stays live (this component runs while it is hidden too): only its children show.
    const bool show = empty == whileEmpty;
    for (engine::SceneObject* child : object().children()) {
        if (child->activeSelf() != show) {
            child->SetActive(show);
        }
    }
}
