#include "backend/model/leaderboards_rank.h"

#include <string>
#include <vector>

#include "backend/core/result.h"

namespace pebble {
namespace {

constexpr int64_t kValueTop = 2147483647;  // the key counts down from the largest 32-bit value
constexpr int kWindowBits = 24;            // 256-second windows up to the year 2106
constexpr int64_t kWindowMask = (int64_t{1} << kWindowBits) - 1;

// The advisory lock space of the count slots (two-key locks: this, then the slot).
constexpr int kSlotLocks = 7415;

std::string UpsertSql(Dialect dialect, size_t rows) {
    if (dialect == Dialect::Sqlite) {
        // One writer: shard 0.
        std::string sql = "INSERT INTO stat_counts (name, period, depth, bucket, shard, entries) VALUES ";
        for (size_t i = 0; i < rows; ++i)
            sql += i ? ", (?, ?, ?, ?, 0, ?)" : "(?, ?, ?, ?, 0, ?)";
        return sql +
               " ON CONFLICT (name, period, depth, bucket, shard) DO UPDATE SET entries = "
               "stat_counts.entries + excluded.entries";
    }
    // The transaction's slot: the lowest that no other transaction holds (a lock it keeps until it
    // ends; one it holds already counts as free), or, with every slot taken, one to wait for. Its
    // changes go to its slot's rows, which no other writer can be changing, so writers never wait
    // for each other's count rows, and a bucket has a row per slot that ever changed it: one while
    // posts come one at a time.
    const std::string slots = std::to_string(kRankShards), locks = std::to_string(kSlotLocks);
    std::string sql =
        "WITH slot AS MATERIALIZED (SELECT COALESCE((SELECT g.s FROM generate_series(0, " +
        std::to_string(kRankShards - 1) + ") AS g (s) WHERE pg_try_advisory_xact_lock(" + locks +
        ", g.s) LIMIT 1), (SELECT pg_backend_pid() % " + slots + " FROM pg_advisory_xact_lock(" + locks +
        ", pg_backend_pid() % " + slots +
        "))) AS s) INSERT INTO stat_counts (name, period, depth, bucket, shard, entries) SELECT "
        "v.name, v.period, v.depth, v.bucket, slot.s, v.entries FROM (VALUES ";
    for (size_t i = 0; i < rows; ++i)
        sql += i ? ", (?, ?, ?, ?, ?)"
                 : "(CAST(? AS TEXT), CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS "
                   "BIGINT))";
    return sql +
           ") AS v (name, period, depth, bucket, entries) CROSS JOIN slot ON CONFLICT (name, period, depth, "
           "bucket, shard) DO UPDATE SET entries = stat_counts.entries + excluded.entries";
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

std::string RankKeySql() {
    return "(((" + std::to_string(kValueTop) + " - value) << " + std::to_string(kWindowBits) +
           ") | (reached_at / " + std::to_string(kRankWindowMs) + "))";
}

std::string TotalSql() {
    return "(SELECT COALESCE(SUM(c.entries), 0) FROM stat_counts c WHERE c.name = me.name AND c.period = "
           "me.period AND c.depth = " +
           std::to_string(kRankDepths - 1) + ")";
}

std::string StandingWith() {
    const std::string fan = std::to_string(1 << kRankBits), half = std::to_string((1 << kRankBits) / 2),
                      mask = std::to_string((1 << kRankBits) - 1), top = std::to_string(kRankDepths - 1);
    std::string depths;
    for (int d = 0; d < kRankDepths; ++d)
        depths += (d ? ", (" : "VALUES (") + std::to_string(d) + ")";
    // cut: the key's bucket b and its parent p at each depth. spans: the bucket ranges whose counts,
    // signed, add up to the entries before the key's leaf. A key in the first half of its parent takes
    // the siblings before it; one in the second half the parent's count less its own bucket and the
    // siblings after it. The top depth has no parent row: its siblings before it, always.
    return "WITH me AS (SELECT name, period, value, neg_value, reached_at, player_id, " + RankKeySql() +
           " AS k FROM stats WHERE name = ? AND period = ? AND player_id = ?), depths (depth) AS (" + depths +
           "), cut AS (SELECT depth, me.k >> (" + std::to_string(kRankBits) + " * depth) AS b, me.k >> (" +
           std::to_string(kRankBits) + " * depth + " + std::to_string(kRankBits) +
           ") AS p FROM me, depths), spans AS (SELECT depth, p * " + fan +
           " AS lo, b AS hi, 1 AS sign FROM cut WHERE (b & " + mask + ") < " + half + " OR depth = " + top +
           " UNION ALL SELECT depth, b, (p + 1) * " + fan + ", -1 FROM cut WHERE (b & " + mask +
           ") >= " + half + " AND depth < " + top +
           " UNION ALL SELECT depth + 1, p, p + 1, 1 FROM cut WHERE (b & " + mask + ") >= " + half +
           " AND depth < " + top + ") ";
}

// The spans' counts, each span read by one index range scan (a sub-select per span, so that neither
// store can choose to join the spans to every count row of the board), then, inside the leaf, the
// entries the statistics index puts first: earlier in the window, then the same moment and a smaller
// player id.
std::string PositionSql() {
    const std::string window = std::to_string(kRankWindowMs);
    return "(SELECT COALESCE(SUM(sp.sign * (SELECT COALESCE(SUM(c.entries), 0) FROM stat_counts c WHERE "
           "c.name "
           "= me.name AND c.period = me.period AND c.depth = sp.depth AND c.bucket >= sp.lo AND c.bucket < "
           "sp.hi)), 0) FROM spans sp) + (SELECT COUNT(*) FROM stats s WHERE s.name = me.name AND s.period = "
           "me.period AND s.neg_value = me.neg_value AND s.reached_at >= (me.reached_at / " +
           window + ") * " + window + " AND (s.reached_at, s.player_id) < (me.reached_at, me.player_id))";
}

void RankDeltas::Add(const std::string& board, int64_t period, int64_t key, int64_t delta) {
    for (int d = 0; d < kRankDepths; ++d)
        deltas_[{d, board, period, key >> (kRankBits * d)}] += delta;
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
    constexpr size_t kColumns = 5;
    size_t at = 0;
    const size_t count = rows.size() / kColumns;
    while (at < count) {
        size_t chunk = 256;
        while (chunk > count - at)
            chunk /= 2;
        std::vector<Value> params(rows.begin() + static_cast<std::ptrdiff_t>(at * kColumns),
                                  rows.begin() + static_cast<std::ptrdiff_t>((at + chunk) * kColumns));
        tx.Exec(UpsertSql(tx.dialect(), chunk), params);
        at += chunk;
    }
}

std::optional<RankStanding> Standing(Tx& tx, const std::string& board, int64_t period,
                                     const std::string& player_id) {
    static const std::string sql = StandingWith() + "SELECT CAST(" + PositionSql() + " AS BIGINT), CAST(" +
                                   TotalSql() + " AS BIGINT) FROM me";
    const QueryResult r = tx.Exec(sql, {board, period, player_id});
    if (r.empty())
        return std::nullopt;
    return RankStanding{r.rows[0].Int(0), r.rows[0].Int(1)};
}

std::optional<RankLeaf> LocatePosition(Tx& tx, const std::string& board, int64_t period, int64_t position) {
    const std::string children =
        "FROM stat_counts WHERE name = ? AND period = ? AND depth = DEPTH AND bucket >= PREFIX * " +
        std::to_string(1 << kRankBits) + " AND bucket < (PREFIX + 1) * " + std::to_string(1 << kRankBits) +
        " GROUP BY bucket HAVING SUM(entries) > 0";
    auto with = [&](std::string sql, const std::string& depth, const std::string& prefix) {
        sql.replace(sql.find("DEPTH"), 5, depth);
        for (size_t at; (at = sql.find("PREFIX")) != std::string::npos;)
            sql.replace(at, 6, prefix);
        return sql;
    };
    if (tx.dialect() == Dialect::Postgres) {
        // The walk down the tree in one statement: at each depth, the child whose running count
        // passes what is left of the position.
        static const std::string sql =
            "WITH RECURSIVE walk(depth, prefix, lft) AS (SELECT " + std::to_string(kRankDepths) +
            ", CAST(0 AS BIGINT), CAST(? AS BIGINT) UNION ALL SELECT w.depth - 1, pick.bucket, CAST(w.lft - "
            "pick.before AS BIGINT) FROM walk w CROSS JOIN LATERAL (SELECT g.bucket, g.run - g.n AS before "
            "FROM (SELECT bucket, SUM(entries) AS n, SUM(SUM(entries)) OVER (ORDER BY bucket) AS run " +
            with(children, "w.depth - 1", "w.prefix") +
            ") AS g WHERE g.run > w.lft ORDER BY g.bucket LIMIT 1) AS pick WHERE w.depth > 0) SELECT prefix, "
            "lft FROM walk WHERE depth = 0";
        const QueryResult r = tx.Exec(sql, {position, board, period});
        if (r.empty())
            return std::nullopt;
        return RankLeaf{r.rows[0].Int(0), r.rows[0].Int(1)};
    }
    // SQLite runs in the process: a statement per depth costs no round trip.
    int64_t prefix = 0;
    int64_t left = position;
    for (int d = kRankDepths - 1; d >= 0; --d) {
        static const std::string sql =
            "SELECT bucket, SUM(entries) " + with(children, "?", "?") + " ORDER BY bucket";
        QueryResult r = tx.Exec(sql, {board, period, static_cast<int64_t>(d), prefix, prefix});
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
