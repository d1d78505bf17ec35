#pragma once
// The fight's voices: a small pool of effect sources on the sound manager's object, so that many
// shots, hits and pickups are heard together instead of cutting each other off on one source.
// Each sound belongs to a group (a unit kind's shots, hits, kills, ...) that may hold only a few
// voices at once: a new sound in a full group takes over that group's oldest voice, and a group
// restarts no sooner than its minimum gap, so a hundred shots a second read as a steady volley.
// Pitch is varied a little from a fixed sequence. Nothing plays while sounds are off.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Audio.h"
#include "engine/ClassSlot.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"

class EffectVoices : public engine::Component {
  public:
    static inline engine::Ref<EffectVoices> instance;
    PEBBLE_CLASS_SLOT(instance);

    enum class Group {
        LeaderShot,
        UnitShot,
        GunShot,
        LaserShot,
        EnemyShot,
        SquadHit,
        EnemyHit,
        Kill,
        Pickup,
        Growth
    };
    static constexpr std::size_t kGroups = 10;

    struct Voicing {
        std::shared_ptr<const engine::AudioClip> clip;
        float volume = 0.3f;
        int voices = 2;             // at most this many of the group at once
        float minGap = 0.05f;       // seconds between two starts of the group
        float pitchSpread = 0.08f;  // pitch drawn from 1 ± this
    };
    std::array<Voicing, kGroups> voicings;
    // The pool; filled by the scene.
    std::vector<engine::Ref<engine::AudioSource>> sources;

    void OnCreate() override;
    void OnFrame() override;
    // Starts the group's sound now (or not, when the group is at its gap or sounds are off).
    void Play(Group group);

  private:
    struct Use {
        int group = -1;
        double startedAt = -1;
    };
    float NextPitch(float spread);

    std::vector<Use> uses_;
    std::array<double, kGroups> lastStart_{};
    std::uint32_t pitchState_ = 0x2545F491u;
};
