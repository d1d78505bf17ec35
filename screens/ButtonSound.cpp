#include "screens/ButtonSound.h"

#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "screens/SoundManager.h"

void ButtonSound::OnFirstFrame() {
    if (!SoundManager::obj) {
        return;
    }
    if (auto* button = GetComponent<engine::Button>()) {
        button->onClick.Add(this, &ButtonSound::Click);
    }
}

void ButtonSound::Click() {
    // The sound manager of the scene that attached this listener may be gone by now.
    if (SoundManager* sound = SoundManager::obj.get()) {
        sound->PlaySource3Clip(0, 0, "");
    }
}
