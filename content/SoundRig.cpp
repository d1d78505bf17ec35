#include "content/SoundRig.h"

#include "combat/CombatSound.h"
#include "content/Clips.h"

namespace content {

SoundManager* MakeSoundManager(engine::World& world) {
    // Combat plays through whichever sound manager is alive, as it did when it called it itself.
    combat::SetSoundSink({[](int clip) {
                              if (SoundManager::obj) {
                                  SoundManager::obj->PlaySource1Clip(clip, 0.0f);
                              }
                          },
                          [](bool stopMusic) {
                              if (SoundManager::obj) {
                                  SoundManager::obj->PlaySource1Clip(8, 0.0f);
                                  if (stopMusic) {
                                      SoundManager::obj->StopFirstMusic();
                                  }
                              }
                          }});
    engine::SceneObject* root = world.CreateObject("SoundManager");
    auto source = [&](const char* name) {
        return world.CreateObject(name, root)->AddComponent<engine::AudioSource>();
    };
    engine::AudioSource* music = source("Music");
    engine::AudioSource* s1 = source("Source1");
    engine::AudioSource* s2 = source("Source2");
    engine::AudioSource* s3 = source("Source3");
    engine::AudioSource* s4 = source("Source4");
    auto* sound = root->AddComponent<SoundManager>();
    sound->MUSICSOURCE = {music};
    sound->SORUCE1 = s1;
    sound->SOURCE2 = s2;
    sound->SOURCE3 = s3;
    sound->SOURCE4 = s4;
    sound->bg_music_clip = MusicClips();
    sound->source1clips = Source1Clips();
    sound->source2clips = Source2Clips();
    sound->source3clips = Source3Clips();
    sound->source4clips = Source4Clips();
    return sound;
}

}  // namespace content
