/*
 * Synthesizes the game's sounds from tones and noise bursts instead of loading them. Clip makes a
 * sound on its first request and keeps it in a shared table, so later requests get the same
 * object. Making one runs Make, which mixes its parts by addition into one sample buffer and
 * limits the result. The functions at the end group clips into lists whose order matters to code
 * that picks a clip by number.
 */
#include "content/Clips.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>

namespace content {

namespace {

constexpr float kRate = static_cast<float>(engine::AudioClip::kSampleRate);
constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// A small deterministic noise source, so every run makes the same clips.
class Noise {
  public:
    float Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // The low 24 bits fit a float exactly. Dividing by 2^23 gives 0 to just under 2, so the
        // result runs from -1 to just under 1.
        return static_cast<float>(state_ & 0xFFFFFF) / static_cast<float>(0x800000) - 1.0f;
    }

  private:
    // Must not be 0: the shifts and xors would keep it at 0, and every sample would be -1.
    std::uint32_t state_ = 0x9E3779B9u;
};

std::vector<float> Silence(float seconds) {
    return std::vector<float>(static_cast<std::size_t>(seconds * kRate), 0.0f);
}

// Adds a tone sliding from `f0` to `f1` Hz with an attack / exponential decay envelope.
void AddTone(std::vector<float>& out, float start, float seconds, float f0, float f1, float gain,
             float decay = 6.0f, bool square = false) {
    const auto first = static_cast<std::size_t>(start * kRate);
    const auto count = static_cast<std::size_t>(seconds * kRate);
    // The buffer only grows, so parts can be added in any order and may overlap; a gap between
    // them stays silent.
    if (out.size() < first + count) {
        out.resize(first + count, 0.0f);
    }
    float phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float share = t / seconds;
        const float f = f0 + (f1 - f0) * share;
        // Summing the phase keeps the wave continuous while the pitch slides. Taking the sine of f
        // * t instead would slide twice as far: 1320 to 1760 Hz would end at 2200.
        phase += kTwoPi * f / kRate;
        float wave = std::sin(phase);
        if (square) {
            // A square wave with a peak of 0.6 has an RMS of 0.6, near the 0.707 of a full sine;
            // at a peak of 1 it would sound much louder.
            wave = wave >= 0 ? 0.6f : -0.6f;
        }
        // Rises from 0 to 1 over the first 5 ms, so the tone does not start with a click.
        const float attack = std::min(1.0f, t / 0.005f);
        // With a decay of 6, the level is down to about 5% after half a second.
        out[first + i] += gain * wave * attack * std::exp(-decay * t);
    }
}

// Adds a burst of noise, low-passed by `smooth` (0 raw .. 1 dull), with an exponential decay.
void AddNoise(std::vector<float>& out, float start, float seconds, float gain, float decay, float smooth) {
    const auto first = static_cast<std::size_t>(start * kRate);
    const auto count = static_cast<std::size_t>(seconds * kRate);
    if (out.size() < first + count) {
        out.resize(first + count, 0.0f);
    }
    // Each burst starts again from the same seed, so bursts with equal settings are identical, as
    // in the four of MachineGun.
    Noise noise;
    float last = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kRate;
        // A one-pole low-pass: with smooth at 0.35, each value is 35% of the previous one plus 65%
        // new noise.
        last = last * smooth + noise.Next() * (1 - smooth);
        out[first + i] += gain * last * std::exp(-decay * t);
    }
}

// Overlapping parts can exceed full scale: the two gains of Shot add up to 1.3. Clamping flattens
// such peaks to the range -1..1.
void Limit(std::vector<float>& samples) {
    for (float& s : samples) {
        s = std::clamp(s, -1.0f, 1.0f);
    }
}

std::vector<float> Make(ClipId id) {
    std::vector<float> s;
    // A new id needs a case here, or its clip has no samples, and one in NameOf, or it is named
    // "clip".
    switch (id) {
        case ClipId::Shot:
            AddNoise(s, 0, 0.18f, 0.8f, 28, 0.35f);
            AddTone(s, 0, 0.12f, 220, 70, 0.5f, 30);
            break;
        case ClipId::UnitShot:
            AddNoise(s, 0, 0.14f, 0.6f, 34, 0.25f);
            AddTone(s, 0, 0.1f, 300, 110, 0.4f, 36);
            break;
        case ClipId::MachineGun:
            for (int i = 0; i < 4; ++i) {
                // Bursts start 0.07 s apart and last 0.06 s, which leaves a 10 ms gap that
                // separates the shots; the clip lasts 0.27 s.
                AddNoise(s, 0.07f * static_cast<float>(i), 0.06f, 0.7f, 50, 0.3f);
            }
            break;
        case ClipId::EnemyShot:
            AddNoise(s, 0, 0.2f, 0.7f, 22, 0.55f);
            AddTone(s, 0, 0.15f, 160, 50, 0.5f, 24);
            break;
        case ClipId::Hit:
            AddNoise(s, 0, 0.1f, 0.6f, 40, 0.7f);
            break;
        case ClipId::Pickup:
            AddTone(s, 0, 0.09f, 660, 660, 0.5f, 10);
            // Starts 10 ms before the first tone ends, so the two notes join without a gap.
            AddTone(s, 0.08f, 0.14f, 990, 990, 0.5f, 12);
            break;
        case ClipId::Star:
            AddTone(s, 0, 0.35f, 1320, 1760, 0.45f, 8);
            // Twice the frequencies of the tone above, so this quieter layer stays one octave
            // higher through the slide.
            AddTone(s, 0, 0.35f, 2640, 3520, 0.15f, 10);
            break;
        case ClipId::Coin:
            AddTone(s, 0, 0.07f, 1975, 1975, 0.4f, 6, true);
            AddTone(s, 0.07f, 0.25f, 2637, 2637, 0.4f, 10, true);
            break;
        case ClipId::Win: {
            const std::array<float, 4> notes = {523.25f, 659.25f, 783.99f, 1046.5f};
            for (std::size_t i = 0; i < notes.size(); ++i) {
                // Notes start every 0.15 s but last 0.3 s, so neighbours overlap. The last starts
                // at 0.45 s and rings for 0.8 s, ending the clip at 1.25 s.
                AddTone(s, 0.15f * static_cast<float>(i), i + 1 == notes.size() ? 0.8f : 0.3f, notes[i],
                        notes[i], 0.45f, 3);
            }
            break;
        }
        case ClipId::Loss: {
            const std::array<float, 3> notes = {392.0f, 311.13f, 233.08f};
            for (std::size_t i = 0; i < notes.size(); ++i) {
                // Each note sinks by 3% while it sounds, and the next begins 0.2 s before it ends.
                // The last runs from 0.6 to 1.1 s.
                AddTone(s, 0.3f * static_cast<float>(i), 0.5f, notes[i], notes[i] * 0.97f, 0.45f, 3);
            }
            break;
        }
        case ClipId::ButtonClick:
            AddTone(s, 0, 0.04f, 1800, 1200, 0.5f, 60);
            AddNoise(s, 0, 0.02f, 0.2f, 120, 0.2f);
            break;
        case ClipId::Laser:
            AddTone(s, 0, 0.16f, 1400, 500, 0.45f, 14);
            // At 1.5 times the frequencies above, this layer stays a fifth higher all the way
            // down.
            AddTone(s, 0, 0.16f, 2100, 750, 0.15f, 18, true);
            break;
        case ClipId::EnemyHit:
            AddNoise(s, 0, 0.07f, 0.55f, 55, 0.5f);
            AddTone(s, 0, 0.06f, 520, 380, 0.35f, 50);
            break;
        case ClipId::Kill:
            AddNoise(s, 0, 0.45f, 0.75f, 9, 0.6f);
            AddTone(s, 0, 0.3f, 180, 45, 0.6f, 9);
            AddTone(s, 0.05f, 0.2f, 880, 1320, 0.25f, 14);
            break;
        case ClipId::Growth: {
            const std::array<float, 3> notes = {783.99f, 987.77f, 1174.66f};
            for (std::size_t i = 0; i < notes.size(); ++i) {
                AddTone(s, 0.06f * static_cast<float>(i), 0.14f, notes[i], notes[i], 0.4f, 14);
            }
            break;
        }
        case ClipId::Music: {
            // Eight bars of a bass line and an arpeggio at 120 beats per minute: a seamless loop.
            s = Silence(8.0f);
            const std::array<float, 4> roots = {110.0f, 87.31f, 130.81f, 98.0f};
            for (int bar = 0; bar < 8; ++bar) {
                // A bar takes one second, so the four roots pass twice in the eight seconds.
                const float root = roots[static_cast<std::size_t>(bar % 4)];
                const float barStart = static_cast<float>(bar);
                for (int beat = 0; beat < 4; ++beat) {
                    // A note of 0.24 s in a 0.25 s slot leaves a short rest, so repeats of the
                    // same root are heard apart.
                    AddTone(s, barStart + 0.25f * static_cast<float>(beat), 0.24f, root, root, 0.35f, 5);
                }
                // Multiples of the root that form a major chord from one octave up to two: a root
                // of 110 Hz gives about 220, 277, 330 and 440 Hz.
                const std::array<float, 4> steps = {2.0f, 2.5198f, 2.9966f, 4.0f};
                for (int n = 0; n < 8; ++n) {
                    const float f = root * steps[static_cast<std::size_t>(n % 4)];
                    AddTone(s, barStart + 0.125f * static_cast<float>(n), 0.12f, f, f, 0.12f, 14, true);
                }
            }
            // The last note ends at 7.995 s, so nothing is cut now. The resize holds the loop at
            // exactly eight seconds if a note is ever made longer, since AddTone would extend the
            // buffer.
            s.resize(static_cast<std::size_t>(8.0f * kRate));
            break;
        }
    }
    Limit(s);
    return s;
}

const char* NameOf(ClipId id) {
    switch (id) {
        case ClipId::Shot:
            return "shot";
        case ClipId::UnitShot:
            return "unit shot";
        case ClipId::MachineGun:
            return "machine gun";
        case ClipId::EnemyShot:
            return "enemy shot";
        case ClipId::Hit:
            return "hit";
        case ClipId::Pickup:
            return "pickup";
        case ClipId::Star:
            return "star";
        case ClipId::Coin:
            return "coin";
        case ClipId::Win:
            return "win";
        case ClipId::Loss:
            return "loss";
        case ClipId::ButtonClick:
            return "button click";
        case ClipId::Laser:
            return "laser";
        case ClipId::EnemyHit:
            return "enemy hit";
        case ClipId::Kill:
            return "kill";
        case ClipId::Growth:
            return "growth";
        case ClipId::Music:
            return "music";
    }
    return "clip";
}

}  // namespace

std::shared_ptr<const engine::AudioClip> Clip(ClipId id) {
    static std::mutex mutex;
    // The size comes from Music's value, so Music must stay the highest id; a higher one would
    // index past the end.
    static std::array<std::shared_ptr<const engine::AudioClip>, static_cast<std::size_t>(ClipId::Music) + 1>
        made;
    // Held while the samples are made too, so two threads cannot both build the same clip; the
    // second waits and gets the finished one.
    std::lock_guard lock(mutex);
    auto& slot = made[static_cast<std::size_t>(id)];
    if (!slot) {
        slot = engine::AudioClip::FromSamples(NameOf(id), Make(id));
    }
    return slot;
}

std::vector<std::shared_ptr<const engine::AudioClip>> Source1Clips() {
    // The positions agree with the numbers combat code passes to PlayEffectClip: 0 for the
    // leader's shot, 1 and 2 for unit shots, 9 when the player dies. Reordering would change which
    // sound a number stands for.
    return {Clip(ClipId::Shot), Clip(ClipId::UnitShot), Clip(ClipId::MachineGun), Clip(ClipId::EnemyShot),
            Clip(ClipId::Hit),  Clip(ClipId::Pickup),   Clip(ClipId::Star),       Clip(ClipId::Coin),
            Clip(ClipId::Win),  Clip(ClipId::Loss)};
}

std::vector<std::shared_ptr<const engine::AudioClip>> Source2Clips() {
    // Numbers count within each list: Star is 0 here but 6 in Source1Clips.
    return {Clip(ClipId::Star), Clip(ClipId::Coin)};
}

std::vector<std::shared_ptr<const engine::AudioClip>> Source3Clips() {
    return {Clip(ClipId::ButtonClick)};
}

std::vector<std::shared_ptr<const engine::AudioClip>> Source4Clips() {
    return {Clip(ClipId::Coin)};
}

std::vector<std::shared_ptr<const engine::AudioClip>> MusicClips() {
    return {Clip(ClipId::Music)};
}

}  // namespace content
