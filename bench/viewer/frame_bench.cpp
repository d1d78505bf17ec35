// Draw time of one frame of the level scene at 1280x720: as the level starts, and in a busy fight
// (a squad of 12, 20 enemies with their bars, 300 shots in flight). Runs on its own Xvfb display,
// so the figure is Mesa's software OpenGL whatever the desktop has.

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/viewer/Viewer.h"
#include "content/Scenes.h"
#include "engine/Effects.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"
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

// The fight added to the level: props only (shapes, bars), so the picture stays still while the
// benchmark draws it; the shots move a little each frame so they draw as tracers.
struct Fight {
    std::vector<engine::SceneObject*> shots;
    void Add(engine::World& world) {
        engine::SceneObject* leader = world.FindWithTag("Player");
        const engine::Vec3 at = leader ? leader->transform().position() : engine::Vec3{};
        auto prop = [&](const char* model, engine::Vec3 p, engine::Color colour, float bar) {
            engine::SceneObject* o = world.CreateObject(model);
            o->transform().SetPosition(p);
            auto* r = o->AddComponent<engine::Renderer>();
            r->model = model;
            r->material.color = colour;
            if (bar > 0) {
                engine::SceneObject* holder = world.CreateObject("HealthBar", o);
                holder->transform().SetLocalPosition({0, bar, 0});
                auto* fill = world.CreateObject("Fill", holder)->AddComponent<engine::Image>();
                fill->color = {0.95f, 0.2f, 0.2f, 1};
                fill->fillAmount = 0.7f;
            }
            return o;
        };
        const char* kinds[] = {"rifleman", "gunner", "lasergunner"};
        for (int i = 0; i < 11; ++i) {
            const float x = static_cast<float>(i % 4) * 1.5f - 2.25f,
                        z = -1.0f - static_cast<float>(i / 4) * 1.2f;
            prop(kinds[i % 3], at + engine::Vec3{x, 0, z}, {0.3f, 0.8f, 0.35f, 1}, 0);
        }
        for (int i = 0; i < 20; ++i) {
            const float x = static_cast<float>(i % 5) * 3.0f - 6.0f,
                        z = 14.0f + static_cast<float>(i / 5) * 6.0f;
            if (i % 2 == 0) {
                prop("crate", at + engine::Vec3{x, 0, z}, {0.55f, 0.36f, 0.2f, 1}, 0);
                prop("soldier", at + engine::Vec3{x, 1.2f, z}, {0.9f, 0.15f, 0.1f, 1}, 2.0f);
            } else {
                prop("gun", at + engine::Vec3{x, 0, z}, {0.9f, 0.15f, 0.1f, 1}, 2.2f);
            }
        }
        for (int i = 0; i < 300; ++i) {
            const float x = static_cast<float>(i % 15) - 7.0f, z = 2.0f + static_cast<float>(i / 15) * 1.6f;
            shots.push_back(prop("shot", at + engine::Vec3{x * 0.8f, 1.2f, z}, {1, 0.92f, 0.016f, 1}, 0));
        }
    }
    void Fly() {
        for (engine::SceneObject* s : shots) {
            engine::Vec3 p = s->transform().position();
            p.z += p.z > 40 ? -38 : 0.4f;
            s->transform().SetPosition(p);
        }
    }
};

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

// The level in a busy fight: 12 in the squad, 20 enemies with their bars, 300 shots in flight.
// The counters split the frame: the drawing calls (this thread: gathering the scene and the
// driver's vertex work), the wait for the rasteriser's threads to finish the pixels, and the swap.
void BM_DrawBusyFightFrame(benchmark::State& state) {
    static Fight* fight = [] {
        auto* f = new Fight();
        f->Add(level->world);
        return f;
    }();
    using Clock = std::chrono::steady_clock;
    Clock::duration calls{}, pixels{}, swap{};
    for (auto _ : state) {
        fight->Fly();
        const Clock::time_point start = Clock::now();
        level->window->Draw();
        const Clock::time_point drawn = Clock::now();
        glFinish();
        const Clock::time_point finished = Clock::now();
        level->window->Present();
        glFinish();
        calls += drawn - start;
        pixels += finished - drawn;
        swap += Clock::now() - finished;
    }
    auto perFrame = [&](Clock::duration d) {
        return benchmark::Counter(std::chrono::duration<double, std::milli>(d).count() /
                                  static_cast<double>(state.iterations()));
    };
    state.counters["calls_ms"] = perFrame(calls);
    state.counters["pixels_ms"] = perFrame(pixels);
    state.counters["swap_ms"] = perFrame(swap);
}
BENCHMARK(BM_DrawBusyFightFrame)->Unit(benchmark::kMillisecond);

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
