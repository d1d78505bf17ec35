#pragma once
// Replays sent run logs, each in a process of its own (the level rules keep process-wide state, so
// one process replays one run): at most `runs.workers` at once, `runs.queue` more waiting; a log
// beyond those is refused as Unavailable (503, the game sends it again later). Each replay has a
// CPU limit (`runs.cpu_ms`, enforced by the kernel) and a wall-clock deadline.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backend/core/result.h"
#include "backend/core/settings.h"

namespace pebble {

class RunVerifier {
  public:
    // `request_threads`: the server's request threads (`workers`), which the holds below share.
    RunVerifier(const RunSettings& settings, int request_threads);

    // A request that waits on replays (its own run's, or the verdict a credit waits for) keeps its
    // request thread meanwhile. So it must hold one of these: at most kHoldsPerPlayer per player and
    // half the request threads in all, so that no player, nor a crowd of new accounts, can keep
    // every thread of the server waiting. Released when it goes.
    class Hold {
      public:
        Hold(RunVerifier& verifier, std::string player) : verifier_(verifier), player_(std::move(player)) {}
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        RunVerifier& verifier_;
        std::string player_;
    };
    static constexpr int kHoldsPerPlayer = 4;
    // Nothing when the player, or the server, has no hold left.
    std::unique_ptr<Hold> TryHold(const std::string& player);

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
    int hold_limit_;
    int holds_ = 0;
    std::map<std::string, int> holds_by_player_;
};

}  // namespace pebble
