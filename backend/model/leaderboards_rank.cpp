#include "backend/model/leaderboards_rank.h"

#include <vector>

#include "backend/core/result.h"

namespace pebble {
namespace {

constexpr int64_t kValueTop = 2147483647;  // the key counts down from the largest 32-bit value
constexpr int kWindowBits = 24;            // 256-second windows up to the year 2106
constexpr int64_t kWindowMask = (int64_t{1} << kWindowBits) - 1;

std::string SumOfDepth(int depth) {
    return "(SELECT COALESCE(SUM(entries), 0) FROM stat_counts WHERE name = ? AND period = ? AND depth = " +
           std::to_string(depth) + " AND bucket >= ? AND bucket < ?)";
}

std::string CountOfBucket(int depth) {
    if (depth == kRankDepths)  // the root: the whole board period
        return "(SELECT COALESCE(SUM(entries), 0) FROM stat_counts WHERE name = ? AND period = ? AND depth "
               "= " +
               std::to_string(kRankDepths - 1) + ")";
    return "(SELECT COALESCE(SUM(entries), 0) FROM stat_counts WHERE name = ? AND period = ? AND depth = " +
           std::to_string(depth) + " AND bucket = ?)";
}

// Entries before the key. At each depth, the entries of the same parent whose buckets come first:
// either summed directly, or (the flag set) the parent's count less the key's own bucket and the
// buckets after it, whichever side has fewer buckets. The unused side gets an empty range.
std::string StandingSql() {
    std::string sql = "SELECT CAST(";
    for (int d = 0; d < kRankDepths; ++d) {
        sql += "CASE WHEN ? = 0 THEN " + SumOfDepth(d) + " ELSE " + CountOfBucket(d + 1) + " - " +
               CountOfBucket(d) + " - " + SumOfDepth(d) + " END + ";
    }
    // Inside the leaf: earlier in the window, then the same moment and a smaller player id.
    sql +=
        "(SELECT COUNT(*) FROM stats WHERE name = ? AND period = ? AND neg_value = ? AND reached_at >= ? AND "
        "reached_at < ?) + "
        "(SELECT COUNT(*) FROM stats WHERE name = ? AND period = ? AND neg_value = ? AND reached_at = ? AND "
        "player_id < ?) AS BIGINT), "
        "CAST((SELECT COALESCE(SUM(entries), 0) FROM stat_counts WHERE name = ? AND period = ? AND depth = " +
        std::to_string(kRankDepths - 1) + ") AS BIGINT)";
    return sql;
}

std::string UpsertSql(size_t rows) {
    std::string sql = "INSERT INTO stat_counts (name, period, depth, bucket, entries) VALUES ";
    for (size_t i = 0; i < rows; ++i)
        sql += i ? ", (?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?)";
    sql +=
        " ON CONFLICT (name, period, depth, bucket) DO UPDATE SET entries = stat_counts.entries + "
        "excluded.entries";
    return sql;
}

}  // namespace

int64_t RankKey(int64_t value, int64_t reached_at_ms) {
    BACKEND_ASSERT(value >= -kValueTop - 1 && value <= kValueTop, "statistic values are 32-bit");
    const int64_t window = reached_at_ms / kRankWindowMs;
    BACKEND_ASSERT(reached_at_ms >= 0 && window <= kWindowMask, "reached_at outside the ranking key");
    return ((kValueTop - value) << kWindowBits) | window;
}

int64_t ValueOfKey(int64_t key) {
    return kValueTop - (key >> kWindowBits);
}

int64_t WindowStartOfKey(int64_t key) {
    return (key & kWindowMask) * kRankWindowMs;
}

void RankDeltas::Add(const std::string& board, int64_t period, int64_t key, int64_t delta) {
    for (int d = 0; d < kRankDepths; ++d)
        deltas_[{d, board, period, key >> (8 * d)}] += delta;
}

bool RankDeltas::empty() const {
    for (const auto& [k, d] : deltas_) {
        if (d != 0)
            return false;
    }
    return true;
}

void RankDeltas::Apply(Tx& tx) const {
    std::vector<Value> rows;
    for (const auto& [k, d] : deltas_) {
        if (d == 0)
            continue;  // an entry that moved within a bucket leaves its count alone
        const auto& [depth, board, period, bucket] = k;
        rows.insert(rows.end(), {board, period, static_cast<int64_t>(depth), bucket, d});
    }
    // Statements of 2^k rows, so a connection prepares at most a handful of shapes.
    size_t at = 0;
    const size_t count = rows.size() / 5;
    while (at < count) {
        size_t chunk = 256;
        while (chunk > count - at)
            chunk /= 2;
        std::vector<Value> params(rows.begin() + static_cast<std::ptrdiff_t>(at * 5),
                                  rows.begin() + static_cast<std::ptrdiff_t>((at + chunk) * 5));
        tx.Exec(UpsertSql(chunk), params);
        at += chunk;
    }
}

RankStanding Standing(Tx& tx, const std::string& board, int64_t period, int64_t value, int64_t reached_at_ms,
                      const std::string& player_id) {
    static const std::string sql = StandingSql();
    const int64_t key = RankKey(value, reached_at_ms);
    std::vector<Value> params;
    for (int d = 0; d < kRankDepths; ++d) {
        const int64_t bucket = key >> (8 * d), first = bucket & ~int64_t{0xff};
        const bool from_end = (bucket & 0xff) > 127;
        // Both stores skip the subqueries of the branch not taken; the other side's values are unused.
        params.insert(params.end(), {int64_t{from_end ? 1 : 0}, board, period, first, bucket, board, period});
        if (d + 1 < kRankDepths)
            params.emplace_back(bucket >> 8);
        params.insert(params.end(), {board, period, bucket, board, period, bucket + 1, first + 256});
    }
    const int64_t window_start = WindowStartOfKey(key);
    params.insert(params.end(), {board, period, -value, window_start, reached_at_ms});
    params.insert(params.end(), {board, period, -value, reached_at_ms, player_id});
    params.insert(params.end(), {board, period});
    const QueryResult r = tx.Exec(sql, params);
    return RankStanding{r.rows.at(0).Int(0), r.rows.at(0).Int(1)};
}

int64_t CountEntries(Tx& tx, const std::string& board, int64_t period) {
    return tx
        .Exec(
            "SELECT CAST(COALESCE(SUM(entries), 0) AS BIGINT) FROM stat_counts WHERE name = ? AND period = ? "
            "AND depth = " +
                std::to_string(kRankDepths - 1),
            {board, period})
        .rows.at(0)
        .Int(0);
}

std::optional<RankLeaf> LocatePosition(Tx& tx, const std::string& board, int64_t period, int64_t position) {
    int64_t prefix = 0;
    int64_t left = position;
    for (int d = kRankDepths - 1; d >= 0; --d) {
        QueryResult r = tx.Exec(
            "SELECT bucket, entries FROM stat_counts WHERE name = ? AND period = ? AND depth = ? AND bucket "
            ">= ? "
            "AND bucket < ? AND entries > 0 ORDER BY bucket",
            {board, period, static_cast<int64_t>(d), prefix << 8, (prefix + 1) << 8});
        bool found = false;
        for (const Row& row : r.rows) {
            const int64_t n = row.Int(1);
            if (left < n) {
                prefix = row.Int(0);
                found = true;
                break;
            }
            left -= n;
        }
        if (!found)
            return std::nullopt;
    }
    return RankLeaf{prefix, left};
}

}  // namespace pebble
