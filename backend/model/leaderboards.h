#pragma once
// Statistics per board and period, and the ranked views of a board.
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "store/database.h"

namespace pebble {

struct BoardEntry {
    int64_t position = 0;
    std::string player_id;
    std::optional<std::string> display_name;
    int64_t value = 0;
};

// Writes the player's value for the board's current period; the time it was reached only moves
// when the value changes, so ties go to whoever got there first.
void SetStatistic(Tx& tx, const std::string& player_id, const BoardSettings& board, int64_t value,
                  int64_t now_ms);
std::vector<BoardEntry> TopEntries(Tx& tx, const std::string& board, int64_t period, int64_t start,
                                   int64_t max);
std::vector<BoardEntry> EntriesAround(Tx& tx, const std::string& board, int64_t period,
                                      const std::string& player_id, int64_t max);
std::optional<BoardEntry> TopEnrolled(Tx& tx, const std::string& board, int64_t period);

}  // namespace pebble
