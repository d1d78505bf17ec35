/*
 * Hooks SDL's clipboard and rumble into the platform layer for as long as a DeviceBridge lives.
 * The constructor sets the clipboard callbacks first, and the vibration backend only once a haptic
 * device is open and its rumble is ready. From then on requests reach SDL through the captured
 * device pointer, and the destructor takes both hooks out again.
 */
#include "app/viewer/DeviceBridge.h"

#include <SDL.h>

#include <algorithm>

#include "engine/Log.h"
#include "platform/Device.h"
#include "platform/Vibrator.h"

namespace viewer {
namespace {

// The length the platform's default vibration stands for.
constexpr Uint32 kDefaultMilliseconds = 200;
constexpr float kStrength = 0.75f;

// Limits the length before narrowing it: 12000 becomes 10000, and -5 becomes 0 rather than a huge
// unsigned value.
Uint32 Clamp(std::int64_t ms) {
    return static_cast<Uint32>(std::clamp<std::int64_t>(ms, 0, 10'000));
}

}  // namespace

DeviceBridge::DeviceBridge() {
    platform::SetClipboardBackend(
        [] {
            char* text = SDL_GetClipboardText();
            std::string copy = text ? text : "";
            // SDL allocated the text, so it must go back through SDL_free, after the copy is made.
            SDL_free(text);
            return copy;
        },
        [](const std::string& text) { SDL_SetClipboardText(text.c_str()); });

    // Without a haptic device vibrations stay log lines.
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) {
        return;
    }
    if (SDL_NumHaptics() > 0) {
        haptic_ = SDL_HapticOpen(0);
    }
    if (haptic_ && SDL_HapticRumbleInit(haptic_) != 0) {
        SDL_HapticClose(haptic_);
        haptic_ = nullptr;
    }
    // Covers no device, a failed open and a failed rumble alike. The subsystem is released here
    // because the destructor does so only when haptic_ is set.
    if (!haptic_) {
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
        return;
    }
    engine::Log::Info(std::string("vibration through ") + SDL_HapticName(0));
    SDL_Haptic* haptic = haptic_;
    platform::Vibrator::SetBackend([haptic](const platform::VibrationRequest& r) {
        using Kind = platform::VibrationRequest::Kind;
        switch (r.kind) {
            case Kind::Cancel:
                SDL_HapticRumbleStop(haptic);
                break;
            case Kind::Default:
                SDL_HapticRumblePlay(haptic, kStrength, kDefaultMilliseconds);
                break;
            case Kind::Once:
                SDL_HapticRumblePlay(haptic, kStrength, Clamp(r.milliseconds));
                break;
            case Kind::Pattern: {
                // A rumble has no pauses: play the pattern's "on" time in one go.
                std::int64_t on = 0;
                // Even entries are the pauses: {0, 100, 50, 200} plays for 300 ms.
                for (std::size_t i = 1; i < r.pattern.size(); i += 2) {
                    on += r.pattern[i];
                }
                SDL_HapticRumblePlay(haptic, kStrength, Clamp(on));
                break;
            }
        }
    });
}

DeviceBridge::~DeviceBridge() {
    platform::SetClipboardBackend({}, {});
    if (haptic_) {
        // The callback holds the raw device pointer, so it has to go before the device is closed.
        platform::Vibrator::SetBackend(nullptr);
        SDL_HapticClose(haptic_);
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    }
}

}  // namespace viewer
