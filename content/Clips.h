#pragma once
// The game's sound clips, synthesised at first use (tones, noise bursts, envelopes) and shared.

#include <memory>
#include <vector>

#include "engine/Audio.h"

namespace content {

enum class ClipId {
    Shot,         // a squad gun
    UnitShot,     // a spawned squad unit
    MachineGun,   // a machine gun burst
    EnemyShot,    // an enemy gun
    Hit,          // a shot landing
    Pickup,       // a box collected
    Star,         // a star on the complete page
    Coin,         // one coin landing
    Win,          // level won
    Loss,         // squad lost
    ButtonClick,  // a button press
    Laser,        // a laser gunner's beam
    EnemyHit,     // a squad shot landing on an enemy
    Kill,         // an enemy killed
    Growth,       // the squad grows by a unit
    Music,        // the background music loop
};

// The same clip object on every call for one id.
std::shared_ptr<const engine::AudioClip> Clip(ClipId id);

// The sound manager's lists, in the index order other components play them by:
// effects source 1: 0 Shot, 1 UnitShot, 2 MachineGun, 3 EnemyShot, 4 Hit, 5 Pickup, 6 Star, 7 Coin, 8 Win, 9
// Loss.
std::vector<std::shared_ptr<const engine::AudioClip>> Source1Clips();
// Effects source 2: 0 Star, 1 Coin.
std::vector<std::shared_ptr<const engine::AudioClip>> Source2Clips();
// Effects source 3: 0 ButtonClick.
std::vector<std::shared_ptr<const engine::AudioClip>> Source3Clips();
// Effects source 4: 0 Coin.
std::vector<std::shared_ptr<const engine::AudioClip>> Source4Clips();
// Background music: 0 Music.
std::vector<std::shared_ptr<const engine::AudioClip>> MusicClips();

}  // namespace content
