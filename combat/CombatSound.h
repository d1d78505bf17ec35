#pragma once
// Effect clips of combat, played only when a sound manager exists. Shots (clips 0-3) are played
// by the fight's voices when the scene has them.

namespace combat {

void PlayEffectClip(int clip);
// The win sound, and the music stopped with it when `stopMusic`.
void PlayWinSound(bool stopMusic);

}  // namespace combat
