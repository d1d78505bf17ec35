/*
 * Makes SDL_mixer's channels follow the world's audio sources. The constructor opens the device,
 * and if that fails open_ stays false and Update returns at once. Update first retires voices that
 * ended or lost their source, then compares each source with its Voice and starts, halts or
 * adjusts a channel, with converted samples from ChunkFor. A voice's channel and its entry in
 * channelOwner_ describe the same link from two sides and have to change together.
 */
#include "app/viewer/AudioOut.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/Log.h"

namespace viewer {
namespace {

// The rate the clips' samples are taken to have at pitch 1.
constexpr int kClipRate = 22050;
constexpr int kChannels = 32;
constexpr std::size_t kMaxSounds = 128;

// ALSA's library prints its complaints (no card, no mixer) straight to the terminal. They go to
// our log instead, which echoes them only with --verbose. The library is looked up at run time, as
// SDL loads it, so a machine without it runs as before.
void AlsaToLog(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    // A longer message is cut to 511 characters; vsnprintf still ends it with a zero.
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // Null names become empty text, since a std::string must not be built from a null pointer.
    engine::Log::Info(std::string("ALSA lib ") + (file ? file : "") + ":" + std::to_string(line) + ":(" +
                      (function ? function : "") + ") " + text +
                      (err ? std::string(": ") + std::to_string(err) : ""));
}

void QuietAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    // Static, so the library is looked up once, and its handle is never closed.
    static void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) {
        return;
    }
    auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) {
        set(&AlsaToLog);
    }
}

}  // namespace

AudioOut::AudioOut() {
    // Has to come before SDL opens the device, or complaints from the opening would still reach
    // the terminal.
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine::Log::Info(std::string("no audio: ") + SDL_GetError());
        return;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        engine::Log::Info(std::string("no audio device, playing silently: ") + Mix_GetError());
        // Undone here because the destructor does nothing while open_ is false.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Uint16 format = 0;
    // The device may not have the format asked for, so the actual one is read back; ChunkFor
    // converts every clip to it.
    Mix_QuerySpec(&frequency_, &format, &channels_);
    format_ = format;
    Mix_AllocateChannels(kChannels);
    channelOwner_.assign(kChannels, nullptr);
    open_ = true;
}

AudioOut::~AudioOut() {
    if (!open_) {
        return;
    }
    // The channels stop first because they read from the buffers that sounds_ owns, and the chunks
    // go before the mixer closes.
    Mix_HaltChannel(-1);
    sounds_.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The chunk belongs to the cache and lasts only until the cache is next emptied, so play it at
// once and do not keep the pointer.
Mix_Chunk* AudioOut::ChunkFor(const std::shared_ptr<const engine::AudioClip>& clip, float pitch) {
    // Rounded to hundredths so that close pitches share an entry: 1.231 and 1.234 both become
    // 1.23. Both sides of the comparison below are rounded alike, so exact equality works.
    float quantised = std::round(pitch * 100) / 100;
    for (const auto& s : sounds_) {
        if (s->clip == clip && s->pitch == quantised) {
            return s->chunk.get();
        }
    }
    if (sounds_.size() >= kMaxSounds) {
        // Many pitches of many clips: start the cache over rather than grow without end.
        Mix_HaltChannel(-1);
        // The channels were halted before their buffers are freed. Since done is not set, Update
        // starts sources that are still playing again from the beginning of their clips.
        for (auto& [source, voice] : voices_) {
            voice.channel = -1;
        }
        channelOwner_.assign(kChannels, nullptr);
        sounds_.clear();
    }
    const std::vector<float>& samples = *clip->samples;
    // Playing the samples as if recorded at a higher rate raises the pitch and shortens the clip.
    int rate = static_cast<int>(std::lround(kClipRate * quantised));
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_F32SYS, 1, rate, format_, static_cast<Uint8>(channels_), frequency_) <
        0) {
        engine::Log::Warning(std::string("cannot convert clip \"") + clip->name + "\": " + SDL_GetError());
        return nullptr;
    }
    auto sound = std::make_unique<Sound>();
    sound->clip = clip;
    sound->pitch = quantised;
    std::size_t inBytes = samples.size() * sizeof(float);
    // SDL converts in place, so the buffer needs room for the largest intermediate size, not just
    // the input; it is cut to the final length afterwards.
    sound->bytes.resize(inBytes * static_cast<std::size_t>(cvt.len_mult));
    std::memcpy(sound->bytes.data(), samples.data(), inBytes);
    if (cvt.needed) {
        cvt.buf = sound->bytes.data();
        cvt.len = static_cast<int>(inBytes);
        if (SDL_ConvertAudio(&cvt) != 0) {
            engine::Log::Warning(std::string("cannot convert clip \"") + clip->name +
                                 "\": " + SDL_GetError());
            return nullptr;
        }
        sound->bytes.resize(static_cast<std::size_t>(cvt.len_cvt));
    }
    sound->chunk = std::make_unique<Mix_Chunk>();
    // Zero marks the samples as not the mixer's to free. They belong to sound->bytes, which must
    // not be resized from here on because abuf points into it.
    sound->chunk->allocated = 0;
    sound->chunk->abuf = sound->bytes.data();
    sound->chunk->alen = static_cast<Uint32>(sound->bytes.size());
    sound->chunk->volume = MIX_MAX_VOLUME;
    sounds_.push_back(std::move(sound));
    return sounds_.back()->chunk.get();
}

void AudioOut::Halt(Voice& voice) {
    // Leaves done alone: the caller decides whether the source may start again.
    if (voice.channel >= 0) {
        Mix_HaltChannel(voice.channel);
        channelOwner_[static_cast<std::size_t>(voice.channel)] = nullptr;
        voice.channel = -1;
    }
}

void AudioOut::Update(engine::World& world) {
    if (!open_) {
        return;
    }
    for (auto it = voices_.begin(); it != voices_.end();) {
        Voice& v = it->second;
        // Either the clip has played out or the channel now belongs to another source; in both
        // cases this voice must not touch the channel any more.
        if (v.channel >= 0 &&
            (!Mix_Playing(v.channel) || channelOwner_[static_cast<std::size_t>(v.channel)] != it->first)) {
            if (channelOwner_[static_cast<std::size_t>(v.channel)] == it->first) {
                channelOwner_[static_cast<std::size_t>(v.channel)] = nullptr;
            }
            v.channel = -1;
            v.done = true;
        }
        // The map is keyed by address, which a new source could reuse, so voices without a source
        // are erased before the lookups below.
        if (!v.source) {
            Halt(v);
            it = voices_.erase(it);
        } else {
            ++it;
        }
    }
    double now = world.time().time;
    for (engine::AudioSource* source : world.FindObjectsOfType<engine::AudioSource>(true)) {
        Voice& v = voices_[source];
        if (!v.source) {
            v.source = source;
            v.playCount = source->playCount;
            v.done = !source->isPlaying();  // already playing when first seen: join it
        }
        // A changed count means Play was called again, so the clip restarts even if the last one
        // is still sounding.
        if (v.playCount != source->playCount) {
            Halt(v);
            v.playCount = source->playCount;
            v.done = false;
        }
        bool audible = source->isActiveAndEnabled() && source->isPlaying() && now >= source->startTime() &&
                       source->clip && source->clip->samples && !source->clip->samples->empty() &&
                       source->pitch > 0.01f;
        if (!audible) {
            Halt(v);
            // A source that is disabled or waiting for its start time still counts as playing, so
            // done stays false and it can start later.
            if (!source->isPlaying()) {
                v.done = true;
            }
            continue;
        }
        if (v.channel < 0 && !v.done) {
            if (Mix_Chunk* chunk = ChunkFor(source->clip, source->pitch)) {
                int ch = Mix_PlayChannel(-1, chunk, source->loop ? -1 : 0);
                // With no free channel the mixer returns -1; the voice stays without one and tries
                // again on the next update.
                if (ch >= 0 && ch < kChannels) {
                    v.channel = ch;
                    channelOwner_[static_cast<std::size_t>(ch)] = source;
                }
            }
        }
        if (v.channel >= 0) {
            // Applied on every update, so changes are heard while a clip plays: a source at 0.5
            // under a listener at 0.5 gives 0.25 * 128 = 32.
            float volume = source->mute ? 0
                                        : engine::Clamp01(source->volume) *
                                              engine::Clamp01(engine::AudioListener::volume);
            Mix_Volume(v.channel, static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
        }
    }
}

}  // namespace viewer
