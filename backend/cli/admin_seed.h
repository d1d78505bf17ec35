#pragma once
// Fills a board's current period with synthetic players for load tests and benchmarks.
#include <cstdint>
#include <ostream>

#include "backend/core/settings.h"
#include "backend/store/database.h"

namespace pebble {

struct SeedReport {
    int64_t added = 0;    // new entries on the board
    int64_t already = 0;  // synthetic players of this seed that were on the board already
};

// Players "seed-S-I" (device ids of that form, so a load test can sign in as one) get random
// values with many ties, reached at random whole seconds of the period so far. Written in large
// transactions through the leaderboard model, so the rank counts stay exact.
Result<SeedReport> SeedBoard(Database& db, const BoardSettings& board, int64_t players, uint64_t seed,
                             int64_t now_ms);

}  // namespace pebble
