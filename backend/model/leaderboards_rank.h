#pragma once
// Entry counts of each board period per bucket of the ranking key, kept in the same transaction as
// the statistics rows. They make a rank, the board's size and the entry at a position cost a few
// hundred index rows, whatever the number of entries.
//
// The key of an entry orders like the board: the value descending, then the time it was reached in
// 256-second windows. The counts are a 16-way tree over the 56-bit key: depth d counts the entries
// per key >> (4 * d). A rank adds, at each depth, the counts of the sibling buckets before the key's
// (or takes the parent's count less those after it, whichever side is shorter: at most 8 buckets).
// A narrow tree keeps a rank's reads few even where a bucket's count is split over rows (below).
// Entries that share a whole key (same value, same window) are told apart by the statistics index.
//
// A bucket's count may be split over rows of several shards, summed on read. On PostgreSQL each
// writing transaction takes a slot, the lowest that no other transaction holds at the time, and
// changes only its slot's rows, so concurrent posts that change the same buckets (the top of the
// tree, a popular score) never wait for each other's count rows, and posts that come one at a time
// keep one row per bucket: a bucket gets more rows only where posts met. SQLite has one writer and
// writes shard 0 only. A shard's row may go below zero (an entry counted in on one slot and out on
// another): only the sum over a bucket's rows means anything.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "backend/store/database.h"

namespace pebble {

inline constexpr int kRankBits = 4;  // per depth: 16 children
inline constexpr int kRankDepths = 14;
inline constexpr int64_t kRankWindowMs = 256000;
inline constexpr int kRankShards = 16;  // writer slots on PostgreSQL

int64_t RankKey(int64_t value, int64_t reached_at_ms);
int64_t ValueOfKey(int64_t key);
int64_t WindowStartOfKey(int64_t key);  // ms

// Changes to the counts of one transaction, written in one fixed order (depth, board, period,
// bucket).
class RankDeltas {
  public:
    void Add(const std::string& board, int64_t period, int64_t key, int64_t delta);
    void Apply(Tx& tx) const;
    bool empty() const;

  private:
    // (depth, board, period, bucket)
    std::map<std::tuple<int, std::string, int64_t, int64_t>, int64_t> deltas_;
};

// The place of a board period's entry among all of them, in one statement: the player's entry is
// read by the statement itself, so a rank costs one round trip.
struct RankStanding {
    int64_t position = 0;  // 0-based
    int64_t total = 0;     // entries of the board period
};

// The start of a statement that ranks the entry of (name, period, player_id), the statement's first
// three parameters: `WITH me AS (the entry, with k its ranking key), ... `. PositionSql() and
// TotalSql() are expressions over `me` (the entry's position, the board period's size) for the
// statement's select list; no row when the player has no entry.
std::string StandingWith();
std::string PositionSql();
std::string TotalSql();
// The ranking key of a `stats` row in SQL, RankKey() of its value and reached_at.
std::string RankKeySql();

std::optional<RankStanding> Standing(Tx& tx, const std::string& board, int64_t period,
                                     const std::string& player_id);

// The leaf key holding the entry at a position, and how many entries of that leaf come before it;
// nothing past the end of the board.
struct RankLeaf {
    int64_t key = 0;
    int64_t skip = 0;
};
std::optional<RankLeaf> LocatePosition(Tx& tx, const std::string& board, int64_t period, int64_t position);

}  // namespace pebble
