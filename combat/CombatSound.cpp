#include "combat/CombatSound.h"

#include "screens/EffectVoices.h"
#include "screens/SoundManager.h"

namespace combat {

void PlayEffectClip(int clip) {
    // Shots go to the fight's voices where the scene has them, so a volley is heard as one.
    static constexpr EffectVoices::Group kShotGroups[] = {
        EffectVoices::Group::LeaderShot, EffectVoices::Group::UnitShot, EffectVoices::Group::GunShot,
        EffectVoices::Group::EnemyShot};
    if (EffectVoices* voices = EffectVoices::instance.get(); voices && clip >= 0 && clip < 4) {
        voices->Play(kShotGroups[clip]);
        return;
    }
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
