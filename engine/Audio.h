#pragma once
// Audio state: clips, sources that play them (after a delay, looped, muted, pitched) and the
// listener volume. The viewer turns this state into sound; headless it is only state.

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/World.h"

namespace engine {

struct AudioClip {
    std::string name;
    float length = 1;  // seconds
    // Mono samples at 22050 Hz (empty: the viewer has nothing to play).
    std::shared_ptr<const std::vector<float>> samples;
};

class AudioSource : public Component {
  public:
    std::shared_ptr<const AudioClip> clip;
    bool mute = false;
    bool loop = false;
    float pitch = 1;
    float volume = 1;

    void Play() { PlayDelayed(0); }
    // Starts `clip` after `delay` seconds of game time.
    void PlayDelayed(float delay) {
        startAt_ = world().time().time + delay;
        playing_ = clip != nullptr;
        ++playCount;
    }
    void Stop() { playing_ = false; }
    // Playing and not past the clip's end (a looped clip plays until stopped).
    bool isPlaying() const {
        if (!playing_ || !clip) {
            return false;
        }
        return loop || world().time().time < startAt_ + clip->length / (pitch > 0 ? pitch : 1);
    }
    double startTime() const { return startAt_; }
    int playCount = 0;

  private:
    bool playing_ = false;
    double startAt_ = 0;
};

// The listener's master volume, 0..1 (the ad overlay sets it to 0 while an ad shows).
struct AudioListener {
    static inline float volume = 1;
};

}  // namespace engine
