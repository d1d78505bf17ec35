#include "app/viewer/WindowRunner.h"

#include <SDL.h>

#include <algorithm>
#include <iostream>

#include "app/viewer/GifRecorder.h"
#include "app/viewer/Viewer.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"

namespace app {
namespace {

constexpr float kFixedFrame = 1.0f / 60.0f;
// A stall (a debugger, a dragged window) must not turn into one huge step.
constexpr float kLongestFrame = 0.1f;
// Without a display refresh to wait for (a virtual X server, vsync refused) the window would spin
// a core; frames are then spaced to at most this rate.
constexpr double kFastestFrame = 1.0 / 120.0;
// A recording keeps every third frame of 60 a second, shown 5/100 s each: 20 a second, true speed.
constexpr int kRecordEvery = 3;
constexpr int kRecordDelayCs = 5;

// Presses the active button called `name`, as a tap on it would; says so when there is none.
void Press(engine::World& world, const std::string& name) {
    engine::SceneObject* object = world.Find(name);
    engine::Button* button = object ? object->GetComponent<engine::Button>() : nullptr;
    if (!button || !button->Click()) {
        engine::Log::Warning("--click: no active button called " + name);
    }
}

// Types `text` into the active input field called `name` and ends the edit, as the keyboard would.
void Type(engine::World& world, const std::string& name, const std::string& text) {
    engine::SceneObject* object = world.Find(name);
    engine::InputField* field = object ? object->GetComponent<engine::InputField>() : nullptr;
    if (!field || !field->isActiveAndEnabled()) {
        engine::Log::Warning("--type: no active input field called " + name);
        return;
    }
    field->SetText(text);
    field->Submit();
}

}  // namespace

int RunInWindow(const Options& options, engine::World& world, const std::function<bool()>& beforeFrame) {
    viewer::ViewerConfig config;
    config.width = options.windowWidth;
    config.height = options.windowHeight;
    const bool capture = options.captures();
    const bool fixedStep = capture || options.fixedStep;
    config.audio = !capture;
    config.vsync = !fixedStep;
    config.interactive = !capture;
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
    } else if (capture && options.seconds) {
        frames = static_cast<int64_t>(std::min(*options.seconds * 60 + 0.5, 9.0e18));
    }
    if (capture) {
        frames = std::max<int64_t>(frames, 1);
    }
    std::unique_ptr<viewer::GifRecorder> recording;
    if (options.record) {
        recording = viewer::GifRecorder::Open(*options.record, window->width(), window->height(),
                                              kRecordDelayCs, &error);
        if (!recording) {
            std::cerr << "pebble: " << error << "\n";
            return 1;
        }
    }
    // Frames on the real clock vary in length: --seconds counts the game time stepped, not frames.
    const bool bySeconds = options.seconds && !capture;
    double stepped = 0;

    std::uint64_t last = SDL_GetPerformanceCounter();
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    for (int64_t i = 0; (frames < 0 || i < frames) && !(bySeconds && stepped >= *options.seconds); ++i) {
        if (!window->PollEvents()) {
            if (capture) {
                std::cerr << "pebble: the window was closed before the picture was taken\n";
                return 1;
            }
            break;
        }
        float dt = kFixedFrame;
        if (!fixedStep) {
            std::uint64_t now = SDL_GetPerformanceCounter();
            dt = std::min(kLongestFrame, static_cast<float>(static_cast<double>(now - last) / frequency));
            last = now;
        }
        // A screenshot is taken at its frame whatever the callback says.
        if (beforeFrame && !beforeFrame() && !capture) {
            break;
        }
        for (const Options::Click& click : options.clicks) {
            if (click.frame == i && click.typed) {
                Type(world, click.button, *click.typed);
            } else if (click.frame == i) {
                Press(world, click.button);
            }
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
        if (recording && i % kRecordEvery == 0 && !recording->Add(window->ReadPixels(), &error)) {
            std::cerr << "pebble: " << error << "\n";
            return 1;
        }
        window->Present();
        if (!fixedStep) {
            double spent = static_cast<double>(SDL_GetPerformanceCounter() - last) / frequency;
            if (spent < kFastestFrame) {
                SDL_Delay(static_cast<Uint32>((kFastestFrame - spent) * 1000));
            }
        }
    }
    window->Detach();
    if (recording) {
        const int recorded = recording->frames();
        if (!recording->Close(&error)) {
            std::cerr << "pebble: " << error << "\n";
            return 1;
        }
        engine::Log::Info("recording of " + std::to_string(recorded) + " frames written to " +
                          options.record->string());
    }
    return 0;
}

}  // namespace app
