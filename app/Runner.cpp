#include "app/Runner.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/EconomyTour.h"
#include "app/Pilot.h"
#include "app/ReplayCommand.h"
#include "app/RunServices.h"
#include "content/AssetsDir.h"
#include "content/LevelLoader.h"
#include "content/RunRecorder.h"
#include "content/Scenes.h"
#include "core/UiHandler.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "online/PlayfabGameController.h"
#include "online/RunSender.h"
#include "platform/Crypto.h"
#include "platform/DeviceProcess.h"
#ifdef PEBBLE_VIEWER
#include "app/viewer/WindowRunner.h"
#endif

namespace app {
namespace {

// A level the pilot cannot finish in this much game time counts as not played to a result.
constexpr double kMaxLevelSeconds = 600;
// After its last level the pilot lets pending work (a balance credit, a delayed page) finish.
constexpr double kWindDownSeconds = 3;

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

PilotMode ModeOf(const std::string& name) {
    if (name == "idle") {
        return PilotMode::Idle;
    }
    if (name == "noboxes") {
        return PilotMode::NoBoxes;
    }
    if (name == "human") {
        return PilotMode::Human;
    }
    return name == "chests" ? PilotMode::Chests : PilotMode::Steer;
}

void Report(const LevelResult& r, bool json) {
    if (json) {
        const content::RunFigures& f = r.figures;
        nlohmann::json line = {{"level", r.level},
                               {"won", r.won},
                               {"seconds", r.seconds},
                               {"units", f.units},
                               {"health_left", f.healthLeft},
                               {"damage_taken", f.damageTaken},
                               {"enemies_killed", f.enemiesKilled},
                               {"boxes_collected", f.boxesCollected},
                               {"coins", f.coins}};
        // The token balance the client last read from the backend.
        const PlayfabGameController* c = PlayfabGameController::Instance.get();
        line["pmo"] = c ? static_cast<double>(c->TotalPlumo) : 0.0;
        std::cout << line.dump() << std::endl;
        return;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", r.seconds);
    std::cout << "level " << r.level << ": " << (r.won ? "won" : "lost") << " in " << seconds << " s"
              << std::endl;
}

// Headless autoplay: N levels, one line each; 0 when every level was played to a result.
int RunPilotHeadless(const Options& options, engine::World& world, Pilot& pilot) {
    const int levels = options.levels.value_or(1);
    int played = 0;
    double sinceResult = 0;
    while (played < levels) {
        pilot.BeforeFrame();
        world.Step(kHeadlessFrame);
        sinceResult += kHeadlessFrame;
        for (const LevelResult& r : pilot.TakeResults()) {
            if (played < levels) {
                Report(r, options.json);
                ++played;
            }
            sinceResult = 0;
        }
        if (sinceResult > kMaxLevelSeconds) {
            std::cerr << "pebble: level not finished after " << kMaxLevelSeconds << " s of game time\n";
            return 1;
        }
    }
    for (double t = 0; t < kWindDownSeconds; t += kHeadlessFrame) {
        pilot.BeforeFrame();
        world.Step(kHeadlessFrame);
    }
    return 0;
}

int RunHeadless(const Options& options, engine::World& world) {
    int64_t frames = options.frames.value_or(-1);
    if (options.seconds) {
        // Capped so that a huge value runs (practically) forever instead of overflowing the count.
        const auto bySeconds =
            static_cast<int64_t>(std::min(*options.seconds / kHeadlessFrame + 0.5, 9.0e18));
        // With both limits the run stops at whichever comes first, as in the window.
        frames = frames < 0 ? bySeconds : std::min(frames, bySeconds);
    }
    if (frames < 0) {
        frames = static_cast<int64_t>(60.0 / kHeadlessFrame);
    }
    for (int64_t i = 0; i < frames; ++i) {
        world.Step(kHeadlessFrame);
    }
    return 0;
}

// Whether this run gets a window.
bool TryWindowAvailable(const Options& options) {
    return !options.headless && (platform::HasDisplay() || options.captures());
}

// Runs in the window when one can be had; nullopt when the run is headless. An economy tour runs
// first; with `tourOnly` the window closes once it is done.
std::optional<int> TryWindow(const Options& options, engine::World& world, Pilot* pilot, EconomyTour* tour,
                             bool tourOnly) {
    if (!TryWindowAvailable(options)) {
        return std::nullopt;
    }
#ifdef PEBBLE_VIEWER
    // With --levels the window closes once that many levels have a result and the wind-down has run,
    // as a headless run does; without it the pilot plays on until the window is closed.
    int played = 0;
    std::optional<double> doneAt;
    bool stopped = false;
    return RunInWindow(options, world, [&] {
        if (tour && !tour->done()) {
            return true;
        }
        if (tour && (tour->status() != 0 || tourOnly)) {
            const double now = world.time().unscaledTime;
            if (!doneAt) {
                doneAt = now;
            }
            return now - *doneAt < kWindDownSeconds;
        }
        if (!pilot || stopped) {
            return true;
        }
        // A picture of the last level asked for is taken on its result page: the pilot stops there
        // instead of moving on.
        if (options.captures() && options.levels && played + 1 >= *options.levels) {
            const UiHandler* ui = UiHandler::_instance.get();
            if (ui && ((ui->Lcomplete_Page && ui->Lcomplete_Page->activeSelf()) ||
                       (ui->Lfail_Page && ui->Lfail_Page->activeSelf()))) {
                stopped = true;
                return true;
            }
        }
        pilot->BeforeFrame();
        for (const LevelResult& r : pilot->TakeResults()) {
            if (!options.levels || played < *options.levels) {
                Report(r, options.json);
                ++played;
            }
        }
        if (options.levels && played >= *options.levels) {
            const double now = world.time().unscaledTime;
            if (!doneAt) {
                doneAt = now;
            }
            return now - *doneAt < kWindDownSeconds;
        }
        return true;
    });
#else
    (void)world;
    (void)pilot;
    (void)tour;
    (void)tourOnly;
    if (options.captures()) {
        std::cerr << "pebble: this build has no window to take a screenshot or a recording in\n";
        return 1;
    }
    engine::Log::Info("this build has no window: running headless");
    return std::nullopt;
#endif
}

}  // namespace

int RunGame(const Options& options, Session& session) {
    // No level could start without its layouts: say so here, where the player reads it, rather
    // than only in the log.
    if (content::LayoutSet set = content::LoadLayoutDir(content::AssetsDir() / "levels");
        set.layouts.empty()) {
        std::cerr << "pebble: " << set.error << "\n";
        return 1;
    }
    engine::World world(options.seed);
    std::string servicesError;
    std::unique_ptr<RunServices> services = RunServices::Start(world, session, options, &servicesError);
    if (!services) {
        std::cerr << "pebble: " << servicesError << "\n";
        return 1;
    }
    OnlineRuntime& online = services->online();
    for (const std::string& line : online.notices()) {
        std::cerr << "pebble: " << line << "\n";
    }
    content::RegisterScenes(world);
    RunSender::pendingDir = session.dataDir() / "runs";
    // Every level run is recorded, so a win can be replayed where it is to be believed.
    content::RunRecorder recorder(
        world,
        [](int level) {
            // A run played without one from the server gets a seed of its own. The server takes each
            // such seed once per player, so it comes from the secure source: a draw from the world's
            // seeded random would repeat in the next run of the same --seed and be refused.
            const std::vector<uint8_t> bytes = platform::SecureRandomBytes(4);
            const uint32_t seed = (uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
                                   uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]}) &
                                  0x7fffffffu;
            return RunSender::StartFor(level, seed);
        },
        [&options](const content::RunRecorder::Finished& run) {
            RunSender::Finished(run);
            std::string error;
            if (options.recordRun && !WriteRunLogFile(RunLogPath(*options.recordRun, run.log.level),
                                                      content::EncodeRunLog(run.log), &error)) {
                engine::Log::Error(error);
            }
        });

    int status = 1;
    std::optional<std::string> scene = StartScene(options, world);
    const bool loaded = scene && world.LoadSceneNow(*scene);
    // The economy tour comes first; the pilot plays levels only once it is done.
    std::optional<EconomyTour> tour;
    if (loaded && options.autoplay == std::string("economy")) {
        tour.emplace(world, session.dataDir(), std::cout);
    }
    const bool tourOnly = tour && options.levels.value_or(1) == 0;
    if (loaded && tour && !TryWindowAvailable(options)) {
        status = RunEconomyTourHeadless(world, *tour);
    }
    if (loaded && tour && tour->done() && (status != 0 || tourOnly)) {
        online.Drain(world, std::chrono::seconds(10));
    } else if (loaded) {
        std::optional<Pilot> pilot;
        if (options.autoplay) {
            pilot.emplace(world, ModeOf(*options.autoplay), options.seed);
        }
        std::optional<int> windowStatus =
            TryWindow(options, world, pilot ? &*pilot : nullptr, tour ? &*tour : nullptr, tourOnly);
        if (windowStatus) {
            // In the window a failed tour fails the run as it does headless.
            status = tour && tour->done() && tour->status() != 0 ? tour->status() : *windowStatus;
        } else {
            status = pilot ? RunPilotHeadless(options, world, *pilot) : RunHeadless(options, world);
        }
        // A level's token may still be on its way; the wait is bounded (a request's own timeout and a
        // second more) so a dead backend cannot hold the exit.
        const auto timeout = online.backend() ? online.backend()->timeout() : std::chrono::milliseconds(0);
        online.Drain(world, pilot ? timeout + std::chrono::seconds(1) : std::chrono::seconds(3));
    }
    return status;
}

}  // namespace app
