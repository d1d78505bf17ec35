#pragma once
// Entry counts of each board period per bucket of the ranking key, kept in the same transaction as
// the statistics rows. They make a rank, the board's size and the entry at a position cost a few
// hundred index rows, whatever the number of entries.
//
// The key of an entry orders like the board: the value descending, then the time it was reached in
// 256-second windows. The counts are a 256-way tree over the 56-bit key: depth d counts the entries
// per key >> (8 * d). A rank adds, at each depth, the counts of the sibling buckets before the key's
// (or takes the parent's count less those after it, whichever side is shorter: at most 128 rows).
// Entries that share a whole key (same value, same window) are told apart by the statistics index.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "backend/store/database.h"

namespace pebble {

inline constexpr int kRankDepths = 7;
inline constexpr int64_t kRankWindowMs = 256000;

int64_t RankKey(int64_t value, int64_t reached_at_ms);
int64_t ValueOfKey(int64_t key);
int64_t WindowStartOfKey(int64_t key);  // ms

// Changes to the counts of one transaction. Apply writes them in one fixed order (depth, board,
// period, bucket), so concurrent writers on PostgreSQL lock the shared rows in the same order, the
// most shared ones last.
class RankDeltas {
  public:
    void Add(const std::string& board, int64_t period, int64_t key, int64_t delta);
    void Apply(Tx& tx) const;
    bool empty() const;

  private:
    std::map<std::tuple<int, std::string, int64_t, int64_t>, int64_t> deltas_;
};

struct RankStanding {
    int64_t position = 0;  // 0-based
    int64_t total = 0;     // entries of the board period
};

// The place of the entry (value, reached_at, player_id), which must be on the board.
RankStanding Standing(Tx& tx, const std::string& board, int64_t period, int64_t value, int64_t reached_at_ms,
                      const std::string& player_id);
int64_t CountEntries(Tx& tx, const std::string& board, int64_t period);

// The leaf key holding the entry at a position, and how many entries of that leaf come before it;
// nothing past the end of the board.
struct RankLeaf {
    int64_t key = 0;
    int64_t skip = 0;
};
std::optional<RankLeaf> LocatePosition(Tx& tx, const std::string& board, int64_t period, int64_t position);

}  // namespace pebble
