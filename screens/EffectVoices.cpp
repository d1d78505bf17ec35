/*
 * Picks a pooled source for each new effect sound and retunes it for the group's clip. Play checks
 * mute, clip and gap, scans the pool once, then records in uses_ which group took the voice and
 * when; the next scan relies on those records.
 */
#include "screens/EffectVoices.h"

#include "screens/SoundManager.h"

void EffectVoices::OnCreate() {
    instance = this;
    // Far in the past, so the first sound of each group passes the gap check.
    lastStart_.fill(-1e9);
}

void EffectVoices::OnFrame() {
    // Sounds switched off mid-fight: what plays stops with them.
    if (!SoundManager::ismutesound) {
        return;
    }
    for (auto& source : sources) {
        source.With([](engine::AudioSource& s) { s.Stop(); });
    }
}

// A xorshift step; its low 16 bits become 0 to 1 and then 1 ± spread, so 0.08 gives 0.92 to 1.08.
float EffectVoices::NextPitch(float spread) {
    pitchState_ ^= pitchState_ << 13;
    pitchState_ ^= pitchState_ >> 17;
    pitchState_ ^= pitchState_ << 5;
    const float unit = static_cast<float>(pitchState_ & 0xFFFF) / 65535.0f;
    return 1 + spread * (2 * unit - 1);
}

void EffectVoices::Play(Group group) {
    const auto g = static_cast<std::size_t>(group);
    const Voicing& v = voicings[g];
    const double now = world().time().time;
    if (SoundManager::ismutesound || !v.clip || sources.empty() || now - lastStart_[g] < v.minGap) {
        return;
    }
    uses_.resize(sources.size());
    // A free voice first; else, with the group full, its own oldest voice; else the oldest of all.
    int free = -1, oldestOwn = -1, oldest = -1, own = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        engine::AudioSource* s = sources[i].get();
        const bool busy = s && s->isPlaying();
        // An idle source's old record is ignored, so finished sounds do not count towards the
        // group's limit.
        if (!busy) {
            if (free < 0 && s) {
                free = static_cast<int>(i);
            }
            continue;
        }
        if (uses_[i].group == static_cast<int>(g)) {
            ++own;
            if (oldestOwn < 0 || uses_[i].startedAt < uses_[static_cast<std::size_t>(oldestOwn)].startedAt) {
                oldestOwn = static_cast<int>(i);
            }
        }
        if (oldest < 0 || uses_[i].startedAt < uses_[static_cast<std::size_t>(oldest)].startedAt) {
            oldest = static_cast<int>(i);
        }
    }
    // With a limit of 2 and two voices playing, a third sound restarts the older one even if
    // another source is free.
    const int pick = own >= v.voices ? oldestOwn : free >= 0 ? free : oldest;
    if (pick < 0) {
        return;
    }
    engine::AudioSource* s = sources[static_cast<std::size_t>(pick)].get();
    s->clip = v.clip;
    s->volume = v.volume;
    s->pitch = NextPitch(v.pitchSpread);
    s->loop = false;
    s->Play();
    uses_[static_cast<std::size_t>(pick)] = {static_cast<int>(g), now};
    lastStart_[g] = now;
}
