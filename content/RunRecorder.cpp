/*
 * Hooks into the world's frames and builds a RunLog while a level is played. BeforeFrame watches
 * for a new GameManager, which makes Begin reset the log and seed the world's random numbers, then
 * appends one RunFrame a frame until the UiHandler shows a result and the log goes to the finished
 * callback. A run whose level scene goes away first is dropped without a call.
 */
#include "content/RunRecorder.h"

#include <algorithm>
#include <cmath>

#include "combat/touch_.h"
#include "core/GameManager.h"
#include "core/UiHandler.h"
#include "engine/World.h"
#include "platform/Prefs.h"

namespace content {

// Rounds to the nearest step and clamps evenly on both sides: 0.5 gives 63.5, which is stored as
// 64 and read back as about 0.504.
int8_t QuantizeAxis(float v) {
    return static_cast<int8_t>(std::clamp(std::lround(v * 127.0f), -127L, 127L));
}

float AxisOf(int8_t q) {
    return static_cast<float>(q) / 127.0f;
}

RunRecorder::RunRecorder(engine::World& world, std::function<RunStart(int)> start,
                         std::function<void(Finished)> finished)
    : world_(world), start_(std::move(start)), finished_(std::move(finished)) {
    world_.SetFrameHook([this](float dt) { return BeforeFrame(dt); });
}

RunRecorder::~RunRecorder() {
    world_.SetFrameHook(nullptr);
}

void RunRecorder::Begin(GameManager& run) {
    run_ = &run;
    recording_ = true;
    log_ = {};
    log_.level = world_.services().Get<platform::Prefs>().GetInt("Levels") + 1;
    RunStart s = start_ ? start_(log_.level) : RunStart{};
    log_.runId = s.runId.substr(0, kMaxRunIdBytes);
    log_.seed = s.seed;
    // The clock is taken and the random numbers are seeded before the first frame runs, so a
    // replay can start from the same state.
    log_.clock = world_.clock();
    world_.random().Seed(log_.seed);
    stick_ = nullptr;
    if (engine::SceneObject* leader = world_.Find("Player")) {
        if (auto* steer = leader->GetComponent<touch_>()) {
            stick_ = steer->variableJoystick;
        }
    }
}

float RunRecorder::BeforeFrame(float dt) {
    const auto ms =
        static_cast<uint8_t>(std::clamp(std::lround(dt * 1000.0f), 0L, static_cast<long>(kMaxFrameMs)));
    const float rounded = static_cast<float>(ms) / 1000.0f;
    GameManager* gm = GameManager::gamMangrInstance_.get();
    if (gm && gm != run_.get()) {
        // A new level scene: whatever was being recorded was left without a result (a restart).
        Begin(*gm);
    }
    if (!recording_) {
        return rounded;
    }
    if (!gm) {
        recording_ = false;  // the level scene went before a result
        return rounded;
    }
    if (const UiHandler* ui = UiHandler::_instance.get(); ui && ui->result() != UiHandler::Result::None) {
        // The previous frame reported the result: the log is whole.
        recording_ = false;
        // run_ still points at this GameManager, so recording does not begin again until another
        // one appears.
        if (finished_) {
            finished_({std::move(log_), ui->result() == UiHandler::Result::Won});
        }
        log_ = {};
        return rounded;
    }
    RunFrame f;
    f.dtMs = ms;
    if (engine::Joystick* stick = stick_.get()) {
        const engine::Vec2 in = stick->input();
        f.x = QuantizeAxis(in.x);
        f.y = QuantizeAxis(in.y);
        // The game must read the rounded deflection that the log holds, not the raw one.
        stick->SetInput({AxisOf(f.x), AxisOf(f.y)});
    }
    if (world_.IsHeld(gm->object())) {
        f.flags |= RunFrame::Held;
    }
    if (world_.time().timeScale == 0.0f) {
        f.flags |= RunFrame::Paused;
    }
    log_.frames.push_back(f);
    return rounded;
}

}  // namespace content
