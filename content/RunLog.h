#pragma once
// A level run as it can be replayed: the level, the seed, the clock it started from, and per frame
// the inputs that change the simulation (the frame time, the joystick, a page holding the level,
// the clock paused). Written compactly, runs of equal frames as one record: a few kB a level.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/World.h"

namespace content {

// The longest frame a run keeps; a longer one runs as this long (the engine drops the excess of a
// stall anyway), so every frame time fits a byte of milliseconds.
inline constexpr int kMaxFrameMs = 250;
// Bounds of what a replay accepts: ten minutes of game time, and the bytes of such a run.
inline constexpr double kMaxRunSeconds = 600;
inline constexpr std::size_t kMaxRunLogBytes = 256 * 1024;
inline constexpr std::size_t kMaxRunIdBytes = 64;

struct RunFrame {
    enum Flag : uint8_t { Held = 1, Paused = 2 };
    uint8_t dtMs = 0;  // real frame time in whole milliseconds
    int8_t x = 0;      // joystick deflection in 127ths
    int8_t y = 0;
    uint8_t flags = 0;
    bool operator==(const RunFrame&) const = default;

    float Seconds() const { return static_cast<float>(dtMs) / 1000.0f; }
    // Game time the frame runs: nothing while the clock is paused.
    float ScaledSeconds() const { return flags & Paused ? 0.0f : Seconds(); }
};

struct RunLog {
    int level = 1;  // as shown to the player: stored "Levels" + 1
    uint32_t seed = 0;
    std::string runId;  // the server's run; empty for a run played offline
    engine::World::ClockState clock;
    std::vector<RunFrame> frames;

    double GameSeconds() const;
};

std::string EncodeRunLog(const RunLog& log);
// Nullopt with *error for bytes that are not a whole, well-formed log within the bounds above.
std::optional<RunLog> DecodeRunLog(std::string_view bytes, std::string* error);

}  // namespace content
