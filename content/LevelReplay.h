#pragma once
// Replays a run log headless on the level rules alone: the level's objects without pages, sound or
// network, fed the log's frames. What a player's run proves is what this reproduces.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "content/RunLog.h"
#include "content/RunStats.h"

namespace content {

struct ReplayOutcome {
    bool won = false;
    // Frame (counted from 0) after which the result was reported; nullopt when none was.
    std::optional<int64_t> resultFrame;
    double gameSeconds = 0;    // game time of the whole log
    double resultSeconds = 0;  // game time until the result was reported
    RunFigures figures;        // coins are 0: the level pages that pay them are not part of a replay
};

// Plays `log` in a world of its own. The level rules keep class-wide slots and read the stored
// settings of the process, so a process replays one run at a time, and not beside a running game:
// the replay installs stored settings in memory for its duration.
ReplayOutcome ReplayRun(const RunLog& log);

// The outcome as `pebble --autoplay --json` reports a level, with the log's seed, run id and frames.
nlohmann::json OutcomeJson(const RunLog& log, const ReplayOutcome& outcome);

// The verifier process, the only way the backend replays a run (one run per process, with a CPU
// limit of the caller's): reads one run log from `in`, writes one JSON line to `out` — the outcome
// with "ok": true, or {"ok": false, "error": reason} for a log it cannot read — and returns 0.
int RunVerifier(std::istream& in, std::ostream& out);

// Builds the level scene a replay plays in: the level's own objects, created in the order the game's
// level scene creates them.
void BuildReplayLevel(engine::World& world);

}  // namespace content
