#pragma once
// Replays sent run logs, each in a process of its own (the level rules keep process-wide state, so
// one process replays one run): at most `runs.workers` at once, `runs.queue` more waiting; a log
// beyond those is refused as Unavailable (503, the game sends it again later). Each replay has a
// CPU limit (`runs.cpu_ms`, enforced by the kernel) and a wall-clock deadline.
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backend/core/result.h"
#include "backend/core/settings.h"

namespace pebble {

class RunVerifier {
  public:
    explicit RunVerifier(const RunSettings& settings);

    // The replay's outcome: {"ok": true, "won", "level", "seed", "run_id", "game_seconds", ...} or
    // {"ok": false, "error"} for a log it could not read, or {"ok": false, "error", "budget": true}
    // when the replay went over its CPU budget or deadline. Blocks the caller until then.
    Result<nlohmann::json> Verify(const std::string& log);
    // How long a caller may wait for a replay, queue included: what a credit waiting for one waits.
    int64_t DeadlineMs() const;
    // How long a replay asked for now may take, the replays already running and waiting included:
    // the deadline a run is marked with, after which another send may take it over.
    int64_t DeadlineNowMs();

  private:
    Result<nlohmann::json> RunProcess(const std::string& log);

    std::vector<std::string> command_;
    int workers_;
    int queue_;
    int cpu_ms_;
    std::mutex mu_;
    std::condition_variable free_;
    int running_ = 0;
    int waiting_ = 0;
};

}  // namespace pebble
