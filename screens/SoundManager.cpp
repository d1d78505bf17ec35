#include "screens/SoundManager.h"

namespace {

void PlayOn(engine::Ref<engine::AudioSource>& source, const SoundManager::Clips& clips, int i, float delay) {
    if (i < 0 || i >= static_cast<int>(clips.size()) || SoundManager::ismutesound) {
        return;
    }
    source.With([&](engine::AudioSource& s) {
        s.clip = clips[static_cast<std::size_t>(i)];
        s.PlayDelayed(delay);
    });
}

}  // namespace

void SoundManager::OnCreate() {
    obj = this;
}

void SoundManager::PlaySource1Clip(int i, float delay) {
    PlayOn(SORUCE1, source1clips, i, delay);
}

void SoundManager::PlaySource2Clip(int i, float delay) {
    PlayOn(SOURCE2, source2clips, i, delay);
}

void SoundManager::PlaySource3Clip(int i, float delay, const std::string&) {
    PlayOn(SOURCE3, source3clips, i, delay);
}

void SoundManager::StopFirstMusic() {
    if (!MUSICSOURCE.empty() && MUSICSOURCE[0]) {
        MUSICSOURCE[0]->Stop();
    }
}
