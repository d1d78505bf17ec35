#pragma once
// Records the level runs of a world as run logs, from the first frame of a level scene to the frame
// in which its result (won or lost) is reported. It rounds each frame's time to whole milliseconds
// and the joystick to 127ths before the frame runs, so the game plays exactly what the log says and
// a replay of the log reaches the same result.

#include <cstdint>
#include <functional>

#include "content/RunLog.h"
#include "engine/Joystick.h"
#include "engine/Ref.h"
#include "engine/World.h"

class GameManager;

namespace content {

class RunRecorder {
  public:
    struct Finished {
        RunLog log;
        bool won = false;
    };
    // `start` is asked, at a run's first frame, for the run's server id and seed (by the level
    // number); the recorder seeds the world with it. `finished` gets every run that reached a result.
    struct RunStart {
        std::string runId;
        uint32_t seed = 0;
    };
    RunRecorder(engine::World& world, std::function<RunStart(int level)> start,
                std::function<void(Finished)> finished);
    ~RunRecorder();
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

  private:
    float BeforeFrame(float dt);
    void Begin(GameManager& run);

    engine::World& world_;
    std::function<RunStart(int)> start_;
    std::function<void(Finished)> finished_;
    engine::Ref<GameManager> run_;
    engine::Ref<engine::Joystick> stick_;
    bool recording_ = false;
    RunLog log_;
};

// The joystick deflection as a run log keeps it, and back.
int8_t QuantizeAxis(float v);
float AxisOf(int8_t q);

}  // namespace content
