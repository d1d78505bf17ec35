/*
 * Hiding deactivates the whole object, not just this component.
 */
#include "screens/HelpPanel.h"

#include "engine/SceneObject.h"

void HelpPanel::DisbleAuto() {
    object().SetActive(false);
}
