#include "combat/CombatSound.h"

#include "screens/SoundManager.h"

namespace combat {

void PlayEffectClip(int clip) {
    if (SoundManager::obj) {
        SoundManager::obj->PlaySource1Clip(clip, 0.0f);
    }
}

void PlayWinSound(bool stopMusic) {
    if (SoundManager::obj) {
        SoundManager::obj->PlaySource1Clip(8, 0.0f);
        if (stopMusic) {
            SoundManager::obj->StopFirstMusic();
        }
    }
}

}  // namespace combat
