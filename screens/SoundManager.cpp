/*
 * Plays music and effects by clip index and keeps the two mute flags that decide whether a play
 * request does anything. Effects go through PlayOn and music through PlayBgOf; both drop the
 * request when muted or when the index is out of range. The Enable and Disable methods change the
 * flag and the sources together. The flags are static, so they outlast a single manager, and
 * OnCreate applies the stored settings on top of them.
 */
#include "screens/SoundManager.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Prefs.h"

namespace {

bool ValidIndex(const SoundManager::Clips& clips, int i) {
    return i >= 0 && i < static_cast<int>(clips.size());
}

// A request made while muted is dropped, not queued: unmuting later doesn't play it.
void PlayOn(engine::Ref<engine::AudioSource>& source, const SoundManager::Clips& clips, int i, float delay) {
    if (!ValidIndex(clips, i) || SoundManager::ismutesound) {
        return;
    }
    source.With([&](engine::AudioSource& s) {
        s.clip = clips[static_cast<std::size_t>(i)];
        s.PlayDelayed(delay);
    });
}

std::string Flag(bool value) {
    return value ? "True" : "False";
}

}  // namespace

void SoundManager::OnCreate() {
    obj = this;
    platform::Prefs& prefs = world().services().Get<platform::Prefs>();
    engine::Log::Info(" ismutemusic" + Flag(ismutemusic) + " musicStats" +
                      std::to_string(prefs.GetInt("Music", 1)));
    // Music starts before the stored setting is read; if that says off, DisableMusic below
    // silences the sources again.
    if (PlayMusicDefault) {
        PlayBgM(PlayMusicLoop, bgMusicDelay);
    }
    // Writing 1 back stores the default on a first run. The mute flag isn't cleared here, so music
    // muted earlier in the session stays muted in a new scene.
    if (prefs.GetInt("musicIsOn", 1) == 1) {
        prefs.SetInt("musicIsOn", 1);
    } else {
        DisableMusic();
    }
    if (prefs.GetInt("soundsIsOn", 1) == 1) {
        prefs.SetInt("soundsIsOn", 1);
    } else {
        DisableSounds();
    }
    engine::Log::Info("musicIsOn " + std::to_string(prefs.GetInt("musicIsOn", 1)));
    engine::Log::Info("soundsIsOn " + std::to_string(prefs.GetInt("soundsIsOn", 1)));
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

void SoundManager::PlaySource4Clip(int i, float delay) {
    // Repeated calls while the clip runs would otherwise keep starting it from the beginning.
    if (SOURCE4 && SOURCE4->isPlaying()) {
        return;
    }
    PlayOn(SOURCE4, source4clips, i, delay);
}

void SoundManager::playButtonSound(int i) {
    PlayOn(SORUCE1, source1clips, i, 0);
}

void SoundManager::setPitch(float p) {
    SOURCE4.With([&](engine::AudioSource& s) { s.pitch = p; });
}

void SoundManager::stopBikeSound() {
    if (!ismutesound) {
        SOURCE4.With([](engine::AudioSource& s) { s.Stop(); });
    }
}

void SoundManager::StopSource2() {
    if (!ismutesound) {
        SOURCE2.With([](engine::AudioSource& s) { s.Stop(); });
    }
}

bool SoundManager::IsSource2Playing() const {
    return SOURCE2 && SOURCE2->isPlaying();
}

void SoundManager::PlayBgM(bool loop, float delay) {
    PlayBgOf(0, loop, delay);
}

void SoundManager::PlayBgOf(int index, bool loop, float delay) {
    // An empty source list is checked here because the code below indexes the first source
    // directly.
    if (ismutemusic || MUSICSOURCE.empty() || !ValidIndex(bg_music_clip, index)) {
        return;
    }
    MUSICSOURCE[0].With([&](engine::AudioSource& s) {
        s.clip = bg_music_clip[static_cast<std::size_t>(index)];
        s.loop = loop;
        s.PlayDelayed(delay);
    });
}

void SoundManager::StopBgM() {
    // Does nothing while muted, when the sources are already disabled; StopFirstMusic stops the
    // source whatever the flag says.
    if (!ismutemusic) {
        StopFirstMusic();
    }
}

void SoundManager::EnableMusic() {
    for (auto& source : MUSICSOURCE) {
        source.With([](engine::AudioSource& s) {
            s.SetEnabled(true);
            s.mute = false;
        });
    }
    // The flag must be cleared before PlayBgM, which returns at once while it is set. Music
    // resumes with clip 0, looped and without delay, whichever clip played before.
    ismutemusic = false;
    PlayBgM(true, 0);
    engine::Log::Info("EnableMusic");
}

void SoundManager::DisableMusic() {
    engine::Log::Info("DisableMusic");
    ismutemusic = true;
    for (auto& source : MUSICSOURCE) {
        source.With([](engine::AudioSource& s) {
            s.SetEnabled(false);
            s.mute = true;
        });
    }
}

std::vector<engine::Ref<engine::AudioSource>*> SoundManager::EffectSources() {
    // Pointers to the members rather than copies, so callers act on the manager's own references.
    // A new effect source must be added here or muting will miss it.
    return {&SORUCE1, &SOURCE2, &SOURCE3, &SOURCE4};
}

void SoundManager::EnableSounds() {
    ismutesound = false;
    for (auto* source : EffectSources()) {
        if (engine::AudioSource* s = source->get()) {
            s->SetEnabled(true);
            s->mute = false;
        }
    }
}

void SoundManager::DisableSounds() {
    ismutesound = true;
    for (auto* source : EffectSources()) {
        if (engine::AudioSource* s = source->get()) {
            s->SetEnabled(false);
            s->mute = true;
        }
    }
}

void SoundManager::StopFirstMusic() {
    if (!MUSICSOURCE.empty()) {
        MUSICSOURCE[0].With([](engine::AudioSource& s) { s.Stop(); });
    }
}
