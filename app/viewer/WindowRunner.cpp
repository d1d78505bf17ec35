#include "app/viewer/WindowRunner.h"

#include <SDL.h>

#include <algorithm>
#include <iostream>

#include "app/viewer/Viewer.h"
#include "engine/Log.h"

namespace app {
namespace {

constexpr float kScreenshotFrame = 1.0f / 60.0f;
// A stall (a debugger, a dragged window) must not turn into one huge step.
constexpr float kLongestFrame = 0.1f;
// Without a display refresh to wait for (a virtual X server, vsync refused) the window would spin
// a core; frames are then spaced to at most this rate.
constexpr double kFastestFrame = 1.0 / 120.0;

}  // namespace

int RunInWindow(const Options& options, engine::World& world, const std::function<bool()>& beforeFrame) {
    viewer::ViewerConfig config;
    config.audio = !options.screenshot;
    config.vsync = !options.screenshot;
    config.interactive = !options.screenshot;
    std::string error;
    std::unique_ptr<viewer::Viewer> window = viewer::Viewer::Open(config, &error);
    if (!window) {
        std::cerr << "pebble: " << error << "\n";
        return 1;
    }
    window->Attach(world);

    int64_t frames = -1;
    if (options.frames) {
        frames = *options.frames;
    } else if (options.screenshot && options.seconds) {
        frames = static_cast<int64_t>(std::min(*options.seconds * 60 + 0.5, 9.0e18));
    }
    if (options.screenshot) {
        frames = std::max<int64_t>(frames, 1);
    }
    // Frames on the real clock vary in length: --seconds counts the game time stepped, not frames.
    const bool bySeconds = options.seconds && !options.screenshot;
    double stepped = 0;

    std::uint64_t last = SDL_GetPerformanceCounter();
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    for (int64_t i = 0; (frames < 0 || i < frames) && !(bySeconds && stepped >= *options.seconds); ++i) {
        if (!window->PollEvents()) {
            if (options.screenshot) {
                std::cerr << "pebble: the window was closed before the screenshot was taken\n";
                return 1;
            }
            break;
        }
        float dt = kScreenshotFrame;
        if (!options.screenshot) {
            std::uint64_t now = SDL_GetPerformanceCounter();
            dt = std::min(kLongestFrame, static_cast<float>(static_cast<double>(now - last) / frequency));
            last = now;
        }
        // A screenshot is taken at its frame whatever the callback says.
        if (beforeFrame && !beforeFrame() && !options.screenshot) {
            break;
        }
        world.Step(dt);
        stepped += dt;
        window->EndFrame();
        if (options.screenshot && i + 1 == frames) {
            if (!viewer::WritePng(*options.screenshot, window->ReadPixels(), &error)) {
                std::cerr << "pebble: " << error << "\n";
                return 1;
            }
            engine::Log::Info("screenshot written to " + options.screenshot->string());
        }
        window->Present();
        if (!options.screenshot) {
            double spent = static_cast<double>(SDL_GetPerformanceCounter() - last) / frequency;
            if (spent < kFastestFrame) {
                SDL_Delay(static_cast<Uint32>((kFastestFrame - spent) * 1000));
            }
        }
    }
    window->Detach();
    return 0;
}

}  // namespace app
