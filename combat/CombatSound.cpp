/*
 * Forwards sound requests to one replaceable set of callbacks; an empty callback makes the request
 * do nothing.
 */
#include "combat/CombatSound.h"

namespace combat {
namespace {

SoundSink& Sink() {
    // Built on first use, so it is ready even during static initialisation.
    static SoundSink sink;
    return sink;
}

}  // namespace

void SetSoundSink(SoundSink sink) {
    Sink() = std::move(sink);
}

void PlayEffectClip(int clip) {
    if (Sink().effect) {
        Sink().effect(clip);
    }
}

void PlayWinSound(bool stopMusic) {
    if (Sink().win) {
        Sink().win(stopMusic);
    }
}

}  // namespace combat
