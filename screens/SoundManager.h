#pragma once
// The game's audio sources: background music and four effect sources, played by clip index.
// Muting lasts until the app closes and is set from "musicIsOn" / "soundsIsOn".

#include <memory>
#include <string>
#include <vector>

#include "engine/Audio.h"
#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Ref.h"

class SoundManager : public engine::Component {
  public:
    static inline engine::Ref<SoundManager> obj;
    PEBBLE_CLASS_SLOT(obj);
    static inline bool ismutemusic = false;
    PEBBLE_CLASS_SLOT(ismutemusic);
    static inline bool ismutesound = false;
    PEBBLE_CLASS_SLOT(ismutesound);

    std::vector<engine::Ref<engine::AudioSource>> MUSICSOURCE;
    engine::Ref<engine::AudioSource> SORUCE1;
    engine::Ref<engine::AudioSource> SOURCE2;
    engine::Ref<engine::AudioSource> SOURCE3;
    engine::Ref<engine::AudioSource> SOURCE4;
    using Clips = std::vector<std::shared_ptr<const engine::AudioClip>>;
    Clips bg_music_clip;
    Clips source1clips, source2clips, source3clips, source4clips;
    bool PlayMusicDefault = true;
    bool PlayMusicLoop = true;
    float bgMusicDelay = 0;

    void OnCreate() override;

    void PlaySource1Clip(int i, float delay);
    void PlaySource2Clip(int i, float delay);
    void PlaySource3Clip(int i, float delay, const std::string& text);
    // Not restarted while SOURCE4 is still playing.
    void PlaySource4Clip(int i, float delay);
    void playButtonSound(int i);
    void setPitch(float p);
    void stopBikeSound();
    void StopSource2();
    bool IsSource2Playing() const;
    void PlayBgM(bool loop, float delay);
    void PlayBgOf(int index, bool loop, float delay);
    void StopBgM();
    void EnableMusic();
    void DisableMusic();
    void EnableSounds();
    void DisableSounds();
    // Stops the first music source, as a won level does.
    void StopFirstMusic();

  private:
    std::vector<engine::Ref<engine::AudioSource>*> EffectSources();
};
