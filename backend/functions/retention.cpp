#include "backend/functions/retention.h"

#include <algorithm>

#include "backend/core/calendar.h"
#include "backend/core/log.h"
#include "backend/model/idempotency.h"
#include "backend/services/services.h"

namespace pebble {
namespace {

// Rows per transaction: short enough that SQLite's one writer is never held for long.
constexpr int64_t kChunk = 500;
// Idempotency records stay an hour past their window, for server processes whose clocks differ.
constexpr int64_t kIdempotencyMarginMs = 3600 * 1000;

// Removes up to `budget` rows that `select_keys` finds (it ends in "LIMIT ?"), chunk by chunk, each
// in its own transaction; `key_columns` names the table's key. Returns the rows removed.
int64_t RemoveInChunks(Database& db, const std::string& table, const std::string& key_columns,
                       const std::string& select_keys, const std::vector<Value>& params, int64_t budget) {
    int64_t removed = 0;
    while (removed < budget) {
        const int64_t want = std::min(kChunk, budget - removed);
        std::vector<Value> p = params;
        p.emplace_back(want);
        auto n = TransactValue<int64_t>(db, TxKind::Write, [&](Tx& tx) -> Result<int64_t> {
            // On PostgreSQL rows another transaction holds are left for the next run: the job never
            // waits for a call, nor for the same job in another process.
            std::string sql = "DELETE FROM " + table;
            sql.append(" WHERE (").append(key_columns).append(") IN (").append(select_keys);
            if (tx.dialect() == Dialect::Postgres)
                sql.append(" FOR UPDATE SKIP LOCKED");
            sql.append(")");
            return tx.Exec(sql, p).changes;
        });
        if (!n) {
            Log::Err("retention: could not remove old rows of " + table + ": " + n.error().message);
            break;
        }
        removed += *n;
        if (*n < want)
            break;
    }
    return removed;
}

// The oldest period of the board below `before` that still has rows in `table`, if any.
std::optional<int64_t> OldestPeriod(Database& db, const std::string& table, const std::string& board,
                                    int64_t before) {
    auto r = TransactValue<std::optional<int64_t>>(
        db, TxKind::Statement, [&](Tx& tx) -> Result<std::optional<int64_t>> {
            QueryResult q = tx.Exec("SELECT MIN(period) FROM " + table + " WHERE name = ? AND period < ?",
                                    {board, before});
            if (q.empty() || q.rows[0].IsNull(0))
                return std::optional<int64_t>();
            return std::optional<int64_t>(q.rows[0].Int(0));
        });
    return r ? *r : std::nullopt;
}

// Whether the tournament sweep is done with the period: its prize is booked, or nobody enrolled.
bool Settled(Database& db, const BoardSettings& b, int64_t period) {
    if (b.fee_cents <= 0 || b.prize_sats <= 0)
        return true;
    auto r = TransactValue<bool>(db, TxKind::Statement, [&](Tx& tx) -> Result<bool> {
        return !tx.Exec(
                      "SELECT 1 WHERE EXISTS (SELECT 1 FROM prizes WHERE board = ? AND period = ?) OR NOT "
                      "EXISTS (SELECT 1 FROM enrolments WHERE board = ? AND period = ?)",
                      {b.name, period, b.name, period})
                    .empty();
    });
    return r && *r;
}

// Statistics and ranking counts of the finished periods past the kept ones, oldest period first.
int64_t RemoveOldPeriods(Services& s, int64_t now_ms, int64_t budget) {
    int64_t all = 0;
    for (const char* table : {"stats", "stat_counts"}) {
        const std::string keys =
            std::string(table) == "stats" ? "name, period, player_id" : "name, period, depth, bucket, shard";
        int64_t removed = 0;
        for (const BoardSettings& b : s.settings.boards) {
            if (b.reset == ResetPeriod::Never)
                continue;
            const int64_t before = PeriodId(b.reset, now_ms / 1000) - s.settings.retention.board_periods;
            while (removed < budget) {
                auto period = OldestPeriod(*s.db, table, b.name, before);
                if (!period || !Settled(*s.db, b, *period))
                    break;
                const int64_t n = RemoveInChunks(
                    *s.db, table, keys,
                    "SELECT " + keys + " FROM " + table + " WHERE name = ? AND period = ? LIMIT ?",
                    {b.name, *period}, budget - removed);
                removed += n;
                if (n == 0)
                    break;
            }
        }
        all += removed;
    }
    return all;
}

}  // namespace

RetentionRun RunRetention(Services& s, int64_t now_ms) {
    const RetentionSettings& keep = s.settings.retention;
    const int64_t budget = keep.rows_per_run;
    Database& db = *s.db;
    RetentionRun run;
    run.stats = RemoveOldPeriods(s, now_ms, budget);
    run.idempotency = RemoveInChunks(db, "idempotency", "player_id, key",
                                     "SELECT player_id, key FROM idempotency WHERE created_at <= ? LIMIT ?",
                                     {now_ms - kIdempotencyLifetimeMs - kIdempotencyMarginMs}, budget);
    const int64_t first_day = DayIndex(now_ms / 1000) - keep.usage_days;
    // Day -1 is a lifetime allowance ("Follow"): it never goes.
    run.counters =
        RemoveInChunks(db, "daily_usage", "player_id, rule, day",
                       "SELECT player_id, rule, day FROM daily_usage WHERE day >= 0 AND day < ? LIMIT ?",
                       {first_day}, budget);
    run.counters +=
        RemoveInChunks(db, "payout_usage", "scope, day",
                       "SELECT scope, day FROM payout_usage WHERE day < ? LIMIT ?", {first_day}, budget);
    run.counters +=
        RemoveInChunks(db, "signups", "address, hour",
                       "SELECT address, hour FROM signups WHERE hour < ? LIMIT ?", {first_day * 24}, budget);
    run.spins = RemoveInChunks(db, "spins", "id",
                               "SELECT id FROM spins AS s WHERE drawn_at < ? AND EXISTS (SELECT 1 FROM spins "
                               "AS later WHERE later.player_id = s.player_id AND later.id > s.id) LIMIT ?",
                               {first_day * 86400 * 1000}, budget);
    if (keep.events_days > 0) {
        run.events = RemoveInChunks(db, "events", "id", "SELECT id FROM events WHERE created_at < ? LIMIT ?",
                                    {now_ms - int64_t{keep.events_days} * 86400 * 1000}, budget);
    }
    if (run.total() > 0) {
        Log::Info("retention: removed " + std::to_string(run.stats) + " statistics rows, " +
                  std::to_string(run.idempotency) + " idempotency records, " + std::to_string(run.counters) +
                  " day counters, " + std::to_string(run.spins) + " spins, " + std::to_string(run.events) +
                  " events");
    }
    return run;
}

}  // namespace pebble
