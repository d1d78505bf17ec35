/*
 * Plays a recorded run again in a world of its own and reports how it went. RunVerifier takes the
 * log's bytes from a stream and decodes them, ReplayRun loads a bare level scene and steps it
 * through the recorded frames, and OutcomeJson lays out the result. The replay draws on the log
 * for its seed, clock, level, frame times, stick positions and pauses, so a change to the order in
 * which these are applied can change the outcome.
 */
#include "content/LevelReplay.h"

#include <istream>
#include <iterator>
#include <ostream>

#include "combat/touch_.h"
#include "content/LevelContent.h"
#include "content/RunRecorder.h"
#include "core/GameManager.h"
#include "core/UiHandler.h"
#include "engine/Camera.h"
#include "engine/Joystick.h"
#include "engine/Log.h"
#include "engine/Widgets.h"
#include "engine/World.h"
#include "platform/Prefs.h"

namespace content {
namespace {

constexpr const char* kReplayScene = "GamePlay";

}  // namespace

// Builds what BuildGamePlay does without the sound, the toasts, the page contents and the leader's
// dressing. Keep the camera's place and turn and the joystick's dead zone equal to the ones there:
// the follower takes its offset from the camera, and the stick steers the squad.
void BuildReplayLevel(engine::World& world) {
    engine::SceneObject* camera = world.CreateObject("Main Camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<engine::Camera>();
    camera->transform().SetPosition({0, 12, -12});
    camera->transform().SetRotation(engine::Quat::Euler(25, 0, 0));
    engine::SceneObject* touchCanvas = world.CreateObject("touchCanavs");
    auto* joystick = world.CreateObject("Variable Joystick", touchCanvas)->AddComponent<engine::Joystick>();
    joystick->deadZone = 0.1f;
    // The pages the level loop switches, empty: nothing of them takes part in the fight.
    engine::SceneObject* ingame = world.CreateObject("InagmeUI_Page");
    auto* levelLabel = world.CreateObject("levelno", ingame)->AddComponent<engine::Text>();
    auto* ui = world.CreateObject("UiHandler")->AddComponent<UiHandler>();
    ui->InagmeUI_Page = ingame;
    ui->Lcomplete_Page = world.CreateObject("Lcomplete_Page");
    ui->Lfail_Page = world.CreateObject("Lfail_Page");
    ui->Settings_Page = world.CreateObject("Settings_Page");
    ui->Upgrade_Page = world.CreateObject("Upgrade_Page");
    ui->Chest_Page = world.CreateObject("Chest_Page");
    ui->Upgradeunlock_Page = world.CreateObject("Upgradeunlock_Page");
    ui->LSkip_Page = world.CreateObject("LSkip_Page");
    ui->touchCanavs = touchCanvas;
    ui->levelno = levelLabel;
    auto* gameManager = world.CreateObject("GameManager")->AddComponent<GameManager>();
    if (!PopulateGamePlay(world, *gameManager, *joystick, *camera)) {
        gameManager->Levels.clear();
    }
}

ReplayOutcome ReplayRun(const RunLog& log) {
    // The level's rules read only the stored settings: a store of the replay's own, at the run's level.
    std::unique_ptr<platform::Prefs> prefs = platform::Prefs::OpenInMemory();
    // The stored number is one less than the log's: a run of level 3 is stored as 2.
    prefs->SetInt("Levels", log.level - 1);
    engine::World world(log.seed);
    world.services().Provide(*prefs);
    world.RegisterScene({kReplayScene, 0, BuildReplayLevel});
    world.SetClock(log.clock);
    ReplayOutcome out;
    if (!world.LoadSceneNow(kReplayScene)) {
        engine::Log::Error("replay: the level scene did not load");
        return out;
    }
    // Seeded a second time so that numbers drawn while the scene loaded do not shift those the
    // frames get.
    world.random().Seed(log.seed);
    engine::Ref<GameManager> run = GameManager::gamMangrInstance_;
    // Stays null when there is no leader or it has no steering; the frames are then stepped
    // without input.
    engine::Joystick* stick = nullptr;
    if (engine::SceneObject* leader = world.Find("Player")) {
        if (auto* steer = leader->GetComponent<touch_>()) {
            stick = steer->variableJoystick.get();
        }
    }
    RunStats stats(world);
    stats.Start();
    bool holding = false;
    int64_t frame = 0;
    for (const RunFrame& f : log.frames) {
        world.time().timeScale = f.flags & RunFrame::Paused ? 0.0f : 1.0f;
        // A page held the level in the run; a hold the level's own code made is left to it.
        const bool held = (f.flags & RunFrame::Held) != 0;
        // `holding` is true only for a hold made by this loop, so a hold of the level's own is
        // never released here. Should that one end while the recorded frames are still held, the
        // next such frame takes a hold itself.
        if (GameManager* gm = run.get(); gm && held && !holding && !world.IsHeld(gm->object())) {
            world.Hold(gm->object());
            holding = true;
        } else if (gm && !held && holding) {
            world.Release(gm->object());
            holding = false;
        }
        // Pause, hold and stick are all set before the step, so that they act on the frame they
        // were recorded with.
        if (stick) {
            stick->SetInput({AxisOf(f.x), AxisOf(f.y)});
        }
        world.Step(f.Seconds());
        stats.Observe();
        out.gameSeconds += f.ScaledSeconds();
        const UiHandler* ui = UiHandler::_instance.get();
        // Only the first result counts. Its time includes the frame that brought it, as the
        // seconds were added just above, while its index counts from 0. The loop still runs to the
        // end of the log, so the figures cover the frames after the result too.
        if (!out.resultFrame && ui && ui->result() != UiHandler::Result::None) {
            out.resultFrame = frame;
            out.resultSeconds = out.gameSeconds;
            out.won = ui->result() == UiHandler::Result::Won;
        }
        ++frame;
    }
    stats.Observe();
    out.figures = stats.Figures();
    out.figures.coins = 0;
    return out;
}

// `seconds` is the game time up to the result and `game_seconds` that of the whole log.
// `result_frame` is null when the log ended without a result.
nlohmann::json OutcomeJson(const RunLog& log, const ReplayOutcome& o) {
    const RunFigures& f = o.figures;
    return {{"level", log.level},
            {"won", o.won},
            {"seconds", o.resultSeconds},
            {"units", f.units},
            {"health_left", f.healthLeft},
            {"damage_taken", f.damageTaken},
            {"enemies_killed", f.enemiesKilled},
            {"boxes_collected", f.boxesCollected},
            {"seed", log.seed},
            {"run_id", log.runId},
            {"frames", log.frames.size()},
            {"result_frame", o.resultFrame ? nlohmann::json(*o.resultFrame) : nlohmann::json(nullptr)},
            {"game_seconds", o.gameSeconds}};
}

// Answers with one line of JSON and returns 0 for a refused log as well, so the caller must look
// at `ok` to tell the two apart.
int RunVerifier(std::istream& in, std::ostream& out) {
    std::string bytes;
    char buffer[4096];
    // The last read usually comes up short and fails the stream, yet its bytes are counted and
    // kept; the read after it yields none and ends the loop. Input beyond the limit is not read to
    // its end: at most one buffer more than the limit is held.
    while (bytes.size() <= kMaxRunLogBytes && in.read(buffer, sizeof buffer).gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    std::string error;
    std::optional<RunLog> log = DecodeRunLog(bytes, &error);
    if (!log) {
        out << nlohmann::json{{"ok", false}, {"error", error}}.dump() << std::endl;
        return 0;
    }
    nlohmann::json verdict = OutcomeJson(*log, ReplayRun(*log));
    verdict["ok"] = true;
    out << verdict.dump() << std::endl;
    return 0;
}

}  // namespace content
