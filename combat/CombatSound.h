#pragma once
// Effect clips of combat, played only when a sound manager exists (shots, clips 0-3, by the fight's
// voices when the scene has them). Combat sits below the screens that hold the sound manager, so the
// level scene fills the sink at start; a replay has none.

#include <functional>

namespace combat {

struct SoundSink {
    std::function<void(int clip)> effect;
    std::function<void(bool stopMusic)> win;
};
void SetSoundSink(SoundSink sink);

void PlayEffectClip(int clip);
// The win sound, and the music stopped with it when `stopMusic`.
void PlayWinSound(bool stopMusic);

}  // namespace combat
