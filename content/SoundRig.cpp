#include "content/SoundRig.h"

#include <string>

#include "combat/CombatSound.h"
#include "content/Clips.h"
#include "screens/EffectVoices.h"

namespace content {

namespace {

// Enough voices for a busy fight. Each group's volume, voices and gap are set so that a busy fight
// is heard nearly all the time and stays well below full scale (measured with the disk audio driver).
constexpr int kVoices = 12;

void MakeEffectVoices(engine::SceneObject& root) {
    auto* voices = root.AddComponent<EffectVoices>();
    for (int i = 0; i < kVoices; ++i) {
        voices->sources.emplace_back(root.world()
                                         .CreateObject("Voice" + std::to_string(i), &root)
                                         ->AddComponent<engine::AudioSource>());
    }
    using Group = EffectVoices::Group;
    auto set = [&](Group g, ClipId clip, float volume, int count, float gap) {
        voices->voicings[static_cast<std::size_t>(g)] = {Clip(clip), volume, count, gap, 0.08f};
    };
    set(Group::LeaderShot, ClipId::Shot, 0.22f, 2, 0.09f);
    set(Group::UnitShot, ClipId::UnitShot, 0.16f, 2, 0.06f);
    set(Group::GunShot, ClipId::MachineGun, 0.14f, 1, 0.12f);
    set(Group::LaserShot, ClipId::Laser, 0.14f, 1, 0.08f);
    set(Group::EnemyShot, ClipId::EnemyShot, 0.2f, 2, 0.1f);
    set(Group::SquadHit, ClipId::Hit, 0.24f, 1, 0.08f);
    set(Group::EnemyHit, ClipId::EnemyHit, 0.14f, 2, 0.05f);
    set(Group::Kill, ClipId::Kill, 0.3f, 1, 0.1f);
    set(Group::Pickup, ClipId::Pickup, 0.28f, 1, 0.05f);
    set(Group::Growth, ClipId::Growth, 0.24f, 1, 0.1f);
}

}  // namespace

SoundManager* MakeSoundManager(engine::World& world) {
    // Combat plays through whichever sound manager is alive, as it did when it called it itself.
    combat::SetSoundSink({[](int clip) {
                              // Shots go to the fight's voices where the scene has them, so a volley is
                              // heard as one.
                              static constexpr EffectVoices::Group kShotGroups[] = {
                                  EffectVoices::Group::LeaderShot, EffectVoices::Group::UnitShot,
                                  EffectVoices::Group::GunShot, EffectVoices::Group::EnemyShot};
                              if (EffectVoices* voices = EffectVoices::instance.get();
                                  voices && clip >= 0 && clip < 4) {
                                  voices->Play(kShotGroups[clip]);
                                  return;
                              }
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
    MakeEffectVoices(*root);
    return sound;
}

}  // namespace content
