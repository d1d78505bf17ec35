#pragma once
// Plays the world's audio sources through SDL2_mixer: a source that plays gets a mixer channel
// with its clip at its pitch, at its volume times the listener volume (none while muted). With
// no audio device everything here does nothing.

#include <map>
#include <memory>
#include <vector>

#include "engine/Audio.h"
#include "engine/Ref.h"
#include "engine/World.h"

struct Mix_Chunk;

namespace viewer {

class AudioOut {
  public:
    AudioOut();
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    bool open() const { return open_; }
    // Starts, stops and sets the volume of channels to match the sources; once a frame.
    void Update(engine::World& world);

  private:
    struct Voice {
        engine::Ref<engine::AudioSource> source;
        int playCount = 0;
        int channel = -1;   // -1: not playing
        bool done = false;  // played out (a clip that does not loop plays once per Play())
    };
    struct Sound {
        std::shared_ptr<const engine::AudioClip> clip;  // kept so its address is not reused
        float pitch;
        std::vector<unsigned char> bytes;
        std::unique_ptr<Mix_Chunk> chunk;
    };
    Mix_Chunk* ChunkFor(const std::shared_ptr<const engine::AudioClip>& clip, float pitch);
    void Halt(Voice& voice);

    bool open_ = false;
    int frequency_ = 0;
    unsigned short format_ = 0;
    int channels_ = 0;
    std::map<const engine::AudioSource*, Voice> voices_;
    std::vector<std::unique_ptr<Sound>> sounds_;
    std::vector<const engine::AudioSource*> channelOwner_;
};

}  // namespace viewer
