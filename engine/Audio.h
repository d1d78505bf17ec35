#pragma once
// Audio state: clips, sources that play them (after a delay, looped, muted, pitched) and the
// listener volume. The viewer turns this state into sound; headless it is only state.

#include <memory>
#include <string>
#include <vector>

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/World.h"

namespace engine {

struct AudioClip {
    static constexpr int kSampleRate = 22050;

    std::string name;
    float length = 1;  // seconds
    // Mono samples at kSampleRate in -1..1 (empty: the viewer has nothing to play).
    std::shared_ptr<const std::vector<float>> samples;

    // A clip of these samples; its length follows from their number.
    static std::shared_ptr<const AudioClip> FromSamples(std::string name, std::vector<float> samples) {
        auto clip = std::make_shared<AudioClip>();
        clip->name = std::move(name);
        clip->length = static_cast<float>(samples.size()) / static_cast<float>(kSampleRate);
        clip->samples = std::make_shared<const std::vector<float>>(std::move(samples));
        return clip;
    }
};

// Plays one clip at a time. A disabled source plays nothing, and disabling it stops it.
// Delays and the end of a clip are measured on the game clock.
class AudioSource : public Component {
  public:
    std::shared_ptr<const AudioClip> clip;
    bool mute = false;
    bool loop = false;
    float pitch = 1;
    float volume = 1;

    void Play() { PlayDelayed(0); }
    // Starts `clip` after `delay` seconds of game time (restarting it if it plays).
    void PlayDelayed(float delay) {
        if (!enabled()) {
            return;
        }
        startAt_ = world().time().time + delay;
        playing_ = clip != nullptr;
        ++playCount;
    }
    void Stop() { playing_ = false; }
    // Playing or waiting on its delay, and not past the clip's end (a looped clip plays until stopped).
    bool isPlaying() const {
        if (!playing_ || !clip) {
            return false;
        }
        return loop || world().time().time < startAt_ + clip->length / (pitch > 0 ? pitch : 1);
    }
    // Past its delay and heard: playing, not muted, and the listener not silenced.
    bool audible() const;
    // Seconds into the clip (0 while waiting on the delay; wraps for a looped clip).
    double playbackPosition() const;
    double startTime() const { return startAt_; }
    int playCount = 0;

    void OnDisable() override { Stop(); }

  private:
    bool playing_ = false;
    double startAt_ = 0;
};

// The listener's master volume, 0..1 (the ad glue sets it to 0 while an ad shows).
struct AudioListener {
    static inline float volume = 1;
    PEBBLE_CLASS_SLOT(volume);
};

inline bool AudioSource::audible() const {
    return isPlaying() && !mute && volume > 0 && AudioListener::volume > 0 && world().time().time >= startAt_;
}

inline double AudioSource::playbackPosition() const {
    if (!isPlaying()) {
        return 0;
    }
    const double into = (world().time().time - startAt_) * (pitch > 0 ? pitch : 1);
    if (into <= 0) {
        return 0;
    }
    if (loop && clip->length > 0) {
        const double n = static_cast<double>(static_cast<long long>(into / clip->length));
        return into - n * clip->length;
    }
    return into;
}

}  // namespace engine
