// Draw time of one frame of the level scene at 1280x720. Runs on its own Xvfb display, so the
// figure is Mesa's software OpenGL whatever the desktop has.

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "app/viewer/Viewer.h"
#include "content/Scenes.h"
#include "platform/Prefs.h"
#include "tests/viewer/XServer.h"

namespace {

struct Level {
    std::unique_ptr<platform::Prefs> prefs = platform::Prefs::OpenInMemory();
    engine::World world{1};
    std::unique_ptr<viewer::Viewer> window;

    bool Open(std::string* error) {
        platform::Prefs::SetCurrent(prefs.get());
        content::RegisterScenes(world);
        if (!world.LoadSceneNow("GamePlay")) {
            *error = "no level scene";
            return false;
        }
        viewer::ViewerConfig config;
        config.audio = false;
        config.vsync = false;
        config.interactive = false;
        window = viewer::Viewer::Open(config, error);
        if (!window) {
            return false;
        }
        window->Attach(world);
        // A few seconds in: the squad and the level's objects are out.
        for (int i = 0; i < 180; ++i) {
            window->PollEvents();
            world.Step(1.0f / 60);
            window->EndFrame();
            window->Present();
        }
        return true;
    }
    ~Level() {
        window.reset();
        platform::Prefs::SetCurrent(nullptr);
    }
};

Level* level = nullptr;

void BM_DrawLevelFrame(benchmark::State& state) {
    for (auto _ : state) {
        level->window->Draw();
        glFinish();  // the software renderer works asynchronously; wait for the pixels
    }
}
BENCHMARK(BM_DrawLevelFrame)->Unit(benchmark::kMillisecond);

// The same with the swap to the X server, as the window does every frame.
void BM_DrawAndPresentLevelFrame(benchmark::State& state) {
    for (auto _ : state) {
        level->window->Draw();
        level->window->Present();
        glFinish();
    }
}
BENCHMARK(BM_DrawAndPresentLevelFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    viewer::test::XServer server;
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "viewer_bench: skipped, %s\n", error.c_str());
        return 0;
    }
    Level world;
    if (!world.Open(&error)) {
        std::fprintf(stderr, "viewer_bench: skipped, %s\n", error.c_str());
        return 0;
    }
    level = &world;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    level = nullptr;
    return 0;
}
