/*
 * On disable, looks up each panel and deactivates those found active.
 */
#include "screens/HideWithPage.h"

void HideWithPage::OnDisable() {
    for (const auto& find : panels) {
        if (engine::SceneObject* o = find(); o && o->activeSelf()) {
            o->SetActive(false);
        }
    }
}
