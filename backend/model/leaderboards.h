#pragma once
// Statistics per board and period, and the ranked views of a board.
#include <optional>
#include <string>
#include <vector>

#include "backend/core/settings.h"
#include "backend/store/database.h"

namespace pebble {

struct BoardEntry {
    int64_t position = 0;
    std::string player_id;
    std::optional<std::string> display_name;
    int64_t value = 0;
};

struct StatisticPost {
    const BoardSettings* board = nullptr;
    int64_t value = 0;  // a 32-bit integer
};

// The boards a post to this statistic counts on: its own, and for "PlayerScore", the only statistic
// the game writes, "Daily" and "Monthly" as well.
std::vector<const BoardSettings*> BoardsCountingOn(const Settings& settings, const BoardSettings& posted);

// Keeps the player's best value of each board's current period. The time it was reached moves only
// when the best rises, so ties go to whoever got there first.
void PostStatistics(Tx& tx, const Settings& settings, const std::string& player_id,
                    const std::vector<StatisticPost>& posts, int64_t now_ms);

// Adds entries of players that have none on the board period yet, many per statement; for filling
// boards for load tests.
struct NewEntry {
    std::string player_id;
    int64_t value = 0;
    int64_t reached_at_ms = 0;
};
void AddNewEntries(Tx& tx, const std::string& board, int64_t period, const std::vector<NewEntry>& entries);

// The transaction a board read runs in: around-me and a page from the top are one statement each
// (a statement reads one snapshot, and needs neither BEGIN nor COMMIT); a page further down finds
// where it starts first, and both reads must see one snapshot.
TxKind BoardReadKind(bool around_me, int64_t start);

std::vector<BoardEntry> TopEntries(Tx& tx, const std::string& board, int64_t period, int64_t start,
                                   int64_t max);
std::vector<BoardEntry> EntriesAround(Tx& tx, const std::string& board, int64_t period,
                                      const std::string& player_id, int64_t max);
std::optional<int64_t> Position(Tx& tx, const std::string& board, int64_t period,
                                const std::string& player_id);
std::optional<BoardEntry> TopEnrolled(Tx& tx, const std::string& board, int64_t period);

// Called when the player enrols in the board period's tournament, in the same transaction.
void MarkEnrolled(Tx& tx, const std::string& board, int64_t period, const std::string& player_id);

}  // namespace pebble
