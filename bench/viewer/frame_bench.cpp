// Time of one frame of the level scene at 1280x720 as a player waits for it — the drawing calls,
// the rasteriser's pixels and the swap — as the level starts (the simplest frame) and in a busy
// fight (a squad of 12, 20 enemies with their bars, 300 shots in flight). The headline,
// BM_BusyFrameBesideSimplest, measures the two in turn in one run (goal: busy ≤ 1.3× simplest).
// Runs on its own Xvfb display, so the figure is Mesa's software OpenGL whatever the desktop has.

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/viewer/Png.h"
#include "app/viewer/Viewer.h"
#include "content/OfflineServices.h"
#include "content/Scenes.h"
#include "engine/Effects.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "platform/Prefs.h"
#include "tests/viewer/XServer.h"

namespace {

struct Level {
    engine::World world{1};
    content::OfflineServices services{world};
    std::unique_ptr<viewer::Viewer> window;

    bool Open(std::string* error) {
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
    ~Level() { window.reset(); }
};

Level* level = nullptr;

// The fight added to the level: props only (shapes, bars), so the picture stays still while the
// benchmark draws it; the shots move a little each frame so they draw as tracers.
struct Fight {
    std::vector<engine::SceneObject*> shots;
    std::vector<engine::Vec3> starts;  // where the shots set out from
    std::vector<engine::SceneObject*> all;
    // Shown or hidden as a whole, so the same run can draw the level without the fight.
    void Show(bool shown) {
        for (engine::SceneObject* o : all) {
            o->SetActive(shown);
        }
    }
    void Add(engine::World& world) {
        engine::SceneObject* leader = world.FindWithTag("Player");
        const engine::Vec3 at = leader ? leader->transform().position() : engine::Vec3{};
        auto prop = [&](const char* model, engine::Vec3 p, engine::Color colour, float bar) {
            engine::SceneObject* o = world.CreateObject(model);
            all.push_back(o);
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
            starts.push_back(shots.back()->transform().position());
        }
    }
    // The shots back where they set out from, so that the frames after it are the same in every run.
    void Restart() {
        for (std::size_t i = 0; i < shots.size(); ++i) {
            shots[i]->transform().SetPosition(starts[i]);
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

Fight* TheFight() {
    static Fight* fight = [] {
        auto* f = new Fight();
        f->Add(level->world);
        return f;
    }();
    return fight;
}

using Clock = std::chrono::steady_clock;

// One whole frame: the drawing calls, the wait for the rasteriser's threads to finish the pixels,
// and the swap to the X server, as the window does every frame.
struct FrameTime {
    Clock::duration calls{}, pixels{}, swap{};
    // The drawing calls' time on this thread's processor: on a shared machine, the part of `calls`
    // that other programs' use of the processors does not stretch.
    Clock::duration callsCpu{};
    Clock::duration whole() const { return calls + pixels + swap; }
    FrameTime& operator+=(const FrameTime& o) {
        calls += o.calls;
        pixels += o.pixels;
        swap += o.swap;
        callsCpu += o.callsCpu;
        return *this;
    }
};
Clock::duration ThreadCpu() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}
FrameTime OneFrame() {
    FrameTime t;
    const Clock::duration cpu = ThreadCpu();
    const Clock::time_point start = Clock::now();
    level->window->Draw();
    const Clock::time_point drawn = Clock::now();
    t.callsCpu = ThreadCpu() - cpu;
    glFinish();
    const Clock::time_point finished = Clock::now();
    level->window->Present();
    glFinish();
    t.calls = drawn - start;
    t.pixels = finished - drawn;
    t.swap = Clock::now() - finished;
    return t;
}

// The two frames of the headline, apart so that a profile of the bench tells them apart.
[[gnu::noinline]] FrameTime SimplestFrame(Fight& fight) {
    fight.Show(false);
    return OneFrame();
}
[[gnu::noinline]] FrameTime BusyFrame(Fight& fight) {
    fight.Show(true);
    fight.Fly();
    return OneFrame();
}

double Ms(Clock::duration d, std::int64_t frames) {
    return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(frames);
}

// The headline: the busy fight's whole frame beside the simplest frame (the level as it starts,
// the fight hidden), drawn in turn so both see the same machine.
void BM_BusyFrameBesideSimplest(benchmark::State& state) {
    Fight* fight = TheFight();
    FrameTime simple, busy;
    for (auto _ : state) {
        simple += SimplestFrame(*fight);
        busy += BusyFrame(*fight);
    }
    const std::int64_t n = state.iterations();
    state.counters["busy_ms"] = Ms(busy.whole(), n);
    state.counters["simplest_ms"] = Ms(simple.whole(), n);
    state.counters["busy_over_simplest"] = Ms(busy.whole(), n) / Ms(simple.whole(), n);
    state.counters["busy_calls_ms"] = Ms(busy.calls, n);
    state.counters["busy_pixels_ms"] = Ms(busy.pixels, n);
    state.counters["busy_swap_ms"] = Ms(busy.swap, n);
    state.counters["simplest_calls_ms"] = Ms(simple.calls, n);
    state.counters["simplest_pixels_ms"] = Ms(simple.pixels, n);
    state.counters["simplest_swap_ms"] = Ms(simple.swap, n);
    state.counters["busy_calls_cpu_ms"] = Ms(busy.callsCpu, n);
    state.counters["simplest_calls_cpu_ms"] = Ms(simple.callsCpu, n);
}
BENCHMARK(BM_BusyFrameBesideSimplest)->Unit(benchmark::kMillisecond);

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
    if (const char* dir = std::getenv("PEBBLE_BENCH_SHOTS")) {
        // The two frames as measured, to look at and to compare between builds.
        Fight* fight = TheFight();
        fight->Restart();
        for (bool busy : {false, true}) {
            (busy ? BusyFrame : SimplestFrame)(*fight);
            (busy ? BusyFrame : SimplestFrame)(*fight);
            const std::string path = std::string(dir) + (busy ? "/busy.png" : "/simplest.png");
            if (!viewer::WritePng(path, world.window->ReadPixels(), &error)) {
                std::fprintf(stderr, "viewer_bench: %s\n", error.c_str());
            }
        }
    }
    level = nullptr;
    return 0;
}
