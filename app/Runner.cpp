#include "app/Runner.h"

#include <iostream>

#include "content/Scenes.h"
#include "engine/Log.h"
#include "engine/World.h"

namespace app {
namespace {

// The scene to start in: the one asked for, else the first by build index.
std::optional<std::string> StartScene(const Options& options, engine::World& world) {
    if (options.scene) {
        if (!world.HasScene(*options.scene)) {
            std::cerr << "pebble: no scene named \"" << *options.scene << "\"\n";
            return std::nullopt;
        }
        return options.scene;
    }
    const engine::SceneDef* first = nullptr;
    for (const engine::SceneDef& s : world.scenes()) {
        if (!first || s.buildIndex < first->buildIndex) {
            first = &s;
        }
    }
    if (!first) {
        std::cerr << "pebble: no scenes registered\n";
        return std::nullopt;
    }
    return first->name;
}

}  // namespace

int RunGame(const Options& options, Session&) {
    engine::World world(options.seed);
    content::RegisterScenes(world);
    std::optional<std::string> scene = StartScene(options, world);
    if (!scene || !world.LoadSceneNow(*scene)) {
        return 1;
    }
    if (!options.headless) {
        engine::Log::Info("no window in this build: running headless");
    }
    int64_t frames = options.frames.value_or(-1);
    if (options.seconds) {
        frames = static_cast<int64_t>(*options.seconds / kHeadlessFrame + 0.5);
    }
    if (frames < 0) {
        frames = static_cast<int64_t>(60.0 / kHeadlessFrame);
    }
    for (int64_t i = 0; i < frames; ++i) {
        world.Step(kHeadlessFrame);
    }
    return 0;
}

}  // namespace app
