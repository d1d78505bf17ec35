// The schema, as a list of numbered steps; a database records the last step it has run.
#include <string>
#include <string_view>
#include <vector>

#include "backend/core/log.h"
#include "backend/store/database.h"

namespace pebble {
namespace {

// Statements run on one store only.
constexpr const char* kPostgresOnly = "{POSTGRES}";
constexpr const char* kSqliteOnly = "{SQLITE}";

// RankKey() of model/leaderboards_rank.cpp in SQL: the value counted down from 2^31 - 1, then the
// 256-second window of reached_at.
const char* kRankKeySql = "(((2147483647 - value) * 16777216) + (reached_at / 256000))";

// The counts of the ranking tree from the statistics rows, all in shard 0: depth d counts the
// entries per key >> (4 * d), fourteen depths over the 56-bit key.
std::vector<std::string> RankTreeStep() {
    std::vector<std::string> step = {
        // Numbered the connections that wrote counts, each its own shard. Since step 10 no longer drawn
        // but kept: a server of the version before draws it until it is restarted.
        std::string(kPostgresOnly) + "CREATE SEQUENCE IF NOT EXISTS stat_count_shards",
        "DROP TABLE stat_counts",
        "CREATE TABLE stat_counts (name TEXT NOT NULL, period BIGINT NOT NULL, depth BIGINT NOT NULL, "
        "bucket BIGINT NOT NULL, shard BIGINT NOT NULL, entries BIGINT NOT NULL, "
        "PRIMARY KEY (name, period, depth, bucket, shard)){WITHOUT_ROWID}",
    };
    for (int depth = 0; depth < 14; ++depth) {
        step.push_back(
            "INSERT INTO stat_counts (name, period, depth, bucket, shard, entries) SELECT name, "
            "period, " +
            std::to_string(depth) + ", bucket, 0, COUNT(*) FROM (SELECT name, period, " + kRankKeySql +
            " >> " + std::to_string(4 * depth) + " AS bucket FROM stats) AS k GROUP BY name, period, bucket");
    }
    return step;
}

// "{SERIAL}" becomes the dialect's auto-numbered key column. SQLite's rowid key grows with every
// insert without AUTOINCREMENT's extra write, since ledger rows are never deleted
// and events only from the oldest up (an id may come again only once every event has gone).
// Each string is one statement; a long one goes on over the next lines as adjacent literals.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
const std::vector<std::vector<std::string>> kSteps = {
    {
        "CREATE TABLE players (id TEXT PRIMARY KEY, device_id TEXT NOT NULL UNIQUE, display_name TEXT, "
        "name_key TEXT UNIQUE, created_at BIGINT NOT NULL, token_account_at BIGINT, last_withdraw_day "
        "BIGINT, "
        "high_score BIGINT NOT NULL DEFAULT 0, invite_count BIGINT NOT NULL DEFAULT 0, "
        "zbd_user_id TEXT, zbd_email TEXT, zbd_gamertag TEXT)",
        "CREATE TABLE sessions (ticket_hash TEXT PRIMARY KEY, player_id TEXT NOT NULL, expires_at BIGINT NOT "
        "NULL)",
        "CREATE INDEX sessions_expiry ON sessions (expires_at)",
        "CREATE TABLE balances (player_id TEXT NOT NULL, currency TEXT NOT NULL, amount BIGINT NOT NULL, "
        "PRIMARY KEY (player_id, currency))",
        "CREATE TABLE ledger (id {SERIAL}, player_id TEXT NOT NULL, currency TEXT NOT NULL, delta BIGINT NOT "
        "NULL, "
        "balance BIGINT NOT NULL, reason TEXT NOT NULL, created_at BIGINT NOT NULL, request_id TEXT NOT "
        "NULL)",
        "CREATE INDEX ledger_player ON ledger (player_id, id)",
        "CREATE TABLE stats (name TEXT NOT NULL, period BIGINT NOT NULL, player_id TEXT NOT NULL, value "
        "BIGINT NOT NULL, "
        "reached_at BIGINT NOT NULL, PRIMARY KEY (name, period, player_id))",
        "CREATE INDEX stats_rank ON stats (name, period, value DESC, reached_at, player_id)",
        "CREATE TABLE idempotency (player_id TEXT NOT NULL, key TEXT NOT NULL, created_at BIGINT NOT NULL, "
        "answer TEXT NOT NULL, PRIMARY KEY (player_id, key))",
        "CREATE TABLE daily_usage (player_id TEXT NOT NULL, rule TEXT NOT NULL, day BIGINT NOT NULL, "
        "uses BIGINT NOT NULL, total BIGINT NOT NULL, PRIMARY KEY (player_id, rule, day))",
        "CREATE TABLE events (id {SERIAL}, player_id TEXT NOT NULL, name TEXT NOT NULL, created_at BIGINT "
        "NOT NULL, "
        "request_id TEXT NOT NULL)",
        "CREATE TABLE items (instance_id TEXT PRIMARY KEY, player_id TEXT NOT NULL, item_id TEXT NOT NULL, "
        "item_class TEXT NOT NULL, purchase_date BIGINT NOT NULL, display_name TEXT NOT NULL)",
        "CREATE INDEX items_player ON items (player_id)",
        "CREATE TABLE enrolments (board TEXT NOT NULL, period BIGINT NOT NULL, player_id TEXT NOT NULL, "
        "fee BIGINT NOT NULL, created_at BIGINT NOT NULL, PRIMARY KEY (board, period, player_id))",
        "CREATE TABLE prizes (board TEXT NOT NULL, period BIGINT NOT NULL, winner TEXT, amount BIGINT NOT "
        "NULL, "
        "created_at BIGINT NOT NULL, PRIMARY KEY (board, period))",
        "CREATE TABLE payouts (id TEXT PRIMARY KEY, player_id TEXT NOT NULL, kind TEXT NOT NULL, currency "
        "TEXT NOT NULL, "
        "amount BIGINT NOT NULL, target TEXT NOT NULL, status TEXT NOT NULL, created_at BIGINT NOT NULL, "
        "updated_at BIGINT NOT NULL, request_id TEXT NOT NULL)",
        "CREATE INDEX payouts_status ON payouts (status)",
        // State of the sandbox payout and wallet services this server can host for local play.
        "CREATE TABLE sandbox_codes (code_hash TEXT PRIMARY KEY, challenge TEXT NOT NULL, client_id TEXT NOT "
        "NULL, "
        "redirect_uri TEXT NOT NULL, user_id TEXT NOT NULL, created_at BIGINT NOT NULL, used BIGINT NOT NULL "
        "DEFAULT 0)",
        "CREATE TABLE sandbox_tokens (token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, kind TEXT NOT "
        "NULL, "
        "created_at BIGINT NOT NULL)",
        "CREATE TABLE sandbox_users (id TEXT PRIMARY KEY, email TEXT NOT NULL, gamertag TEXT NOT NULL)",
        "CREATE TABLE sandbox_payments (idem_key TEXT PRIMARY KEY, kind TEXT NOT NULL, target TEXT NOT NULL, "
        "currency TEXT NOT NULL, amount BIGINT NOT NULL, created_at BIGINT NOT NULL)",
    },
    {
        // A key is bound to the request it first answered; rows from before have an empty hash.
        "ALTER TABLE idempotency ADD COLUMN request_hash TEXT NOT NULL DEFAULT ''",
        // Sats paid out per UTC day, by payout account ("zbd:GAMERTAG", "wallet:EMAIL") and for the
        // whole title ("title").
        "CREATE TABLE payout_usage (scope TEXT NOT NULL, day BIGINT NOT NULL, total BIGINT NOT NULL, "
        "PRIMARY KEY (scope, day))",
        // Accounts created per source address and hour (hours since the epoch).
        "CREATE TABLE signups (address TEXT NOT NULL, hour BIGINT NOT NULL, uses BIGINT NOT NULL, "
        "PRIMARY KEY (address, hour))",
    },
    {
        // Board order as one ascending index (the value negated), the enrolment mark for the tournament
        // winner, and the entry counts of the ranking tree (model/leaderboards_rank.h), built from the
        // rows already there.
        "ALTER TABLE stats ADD COLUMN neg_value BIGINT NOT NULL DEFAULT 0",
        "ALTER TABLE stats ADD COLUMN enrolled BIGINT NOT NULL DEFAULT 0",
        "UPDATE stats SET neg_value = -value",
        "UPDATE stats SET enrolled = 1 WHERE EXISTS (SELECT 1 FROM enrolments e WHERE "
        "e.board = stats.name AND e.period = stats.period AND e.player_id = stats.player_id)",
        "DROP INDEX stats_rank",
        "CREATE INDEX stats_order ON stats (name, period, neg_value, reached_at, player_id)",
        "CREATE INDEX stats_enrolled ON stats (name, period, neg_value, reached_at, player_id) "
        "WHERE enrolled = 1",
        "CREATE TABLE stat_counts (name TEXT NOT NULL, period BIGINT NOT NULL, depth BIGINT NOT NULL, "
        "bucket BIGINT NOT NULL, entries BIGINT NOT NULL, PRIMARY KEY (name, period, depth, bucket))"
        "{WITHOUT_ROWID}",
        "INSERT INTO stat_counts (name, period, depth, bucket, entries) "
        "SELECT name, period, 0, bucket, COUNT(*) FROM (SELECT name, period, "
        "{RANK_KEY} >> 0 AS bucket FROM stats) AS k GROUP BY name, period, bucket",
        "INSERT INTO stat_counts (name, period, depth, bucket, entries) "
        "SELECT name, period, 1, bucket, COUNT(*) FROM (SELECT name, period, "
        "{RANK_KEY} >> 8 AS bucket FROM stats) AS k GROUP BY name, period, bucket",
        "INSERT INTO stat_counts (name, period, depth, bucket, entries) "
        "SELECT name, period, 2, bucket, COUNT(*) FROM (SELECT name, period, "
        "{RANK_KEY} >> 16 AS bucket FROM stats) AS k GROUP BY name, period, bucket",
        "INSERT INTO stat_counts (name, period, depth, bucket, entries) "
        "SELECT name, period, 3, bucket, COUNT(*) FROM (SELECT name, period, "
        "{RANK_KEY} >> 24 AS bucket FROM stats) AS k GROUP BY name, period, bucket",
        "INSERT INTO stat_counts (name, period, depth, bucket, entries) "
        "SELECT name, period, 4, bucket, COUNT(*) FROM (SELECT name, period, "
        "{RANK_KEY} >> 32 AS bucket FROM stats) AS k GROUP BY name, period, bucket",
        "INSERT INTO stat_counts (name, period, depth, bucket, entries) "
        "SELECT name, period, 5, bucket, COUNT(*) FROM (SELECT name, period, "
        "{RANK_KEY} >> 40 AS bucket FROM stats) AS k GROUP BY name, period, bucket",
        "INSERT INTO stat_counts (name, period, depth, bucket, entries) "
        "SELECT name, period, 6, bucket, COUNT(*) FROM (SELECT name, period, "
        "{RANK_KEY} >> 48 AS bucket FROM stats) AS k GROUP BY name, period, bucket",
    },
    {
        // What the retention job (functions/retention.h) finds its old rows by, a few at a time.
        "CREATE INDEX idempotency_age ON idempotency (created_at)",
        "CREATE INDEX daily_usage_day ON daily_usage (day)",
        "CREATE INDEX payout_usage_day ON payout_usage (day)",
        "CREATE INDEX signups_hour ON signups (hour)",
        "CREATE INDEX events_age ON events (created_at)",
    },
    {
        // The wallet account the player connected ("connectWallet"); "UserWithdraw" pays only to it.
        "ALTER TABLE players ADD COLUMN wallet_email TEXT",
    },
    {
        // Level runs: opened with the server's seed (or sent from a game that was offline, with its
        // own, once per player), then won or refused by the replay of their log; a won run pays one
        // level credit (credited_at).
        "CREATE TABLE runs (id TEXT PRIMARY KEY, player_id TEXT NOT NULL, level BIGINT NOT NULL, seed BIGINT "
        "NOT NULL, offline BIGINT NOT NULL, opened_at BIGINT NOT NULL, state TEXT NOT NULL, verify_until "
        "BIGINT NOT NULL DEFAULT 0, reason TEXT NOT NULL DEFAULT '', game_ms BIGINT NOT NULL DEFAULT 0, "
        "cpu_ms BIGINT NOT NULL DEFAULT 0, log_bytes BIGINT NOT NULL DEFAULT 0, verified_at BIGINT, "
        "credited_at BIGINT)",
        "CREATE INDEX runs_player ON runs (player_id, state, level)",
        "CREATE UNIQUE INDEX runs_offline_seed ON runs (player_id, seed) WHERE offline = 1",
    },
    {
        // Wheel spins the server drew ("spinWheel"); a "Spinner" claim pays the player's last one once.
        "CREATE TABLE spins (id {SERIAL}, player_id TEXT NOT NULL, piece BIGINT NOT NULL, category TEXT NOT "
        "NULL, amount BIGINT NOT NULL, drawn_at BIGINT NOT NULL, claimed_at BIGINT)",
        "CREATE INDEX spins_player ON spins (player_id, id)",
        // A redeemed referral code's reward, paid with the verdict of the new player's first won run.
        "CREATE TABLE referral_rewards (player_id TEXT PRIMARY KEY, referrer_id TEXT NOT NULL, amount BIGINT "
        "NOT NULL, redeemed_at BIGINT NOT NULL, paid_at BIGINT)",
    },
    {
        // What the retention job finds old spins by (only a player's last spin is ever read again).
        "CREATE INDEX spins_age ON spins (drawn_at)",
    },
    // The ranking counts as a 16-way tree, each bucket split over shards (model/leaderboards_rank.h),
    // built again from the entries stored.
    RankTreeStep(),
    {
        // One count row per bucket again: a writer now writes the shard of the lowest free slot, so a
        // bucket's count is split only where posts met (model/leaderboards_rank.h), and reads sum
        // fewer rows.
        "CREATE TEMPORARY TABLE stat_counts_folded AS SELECT name, period, depth, bucket, SUM(entries) AS "
        "entries FROM stat_counts GROUP BY name, period, depth, bucket HAVING SUM(entries) <> 0",
        std::string(kPostgresOnly) + "TRUNCATE stat_counts",  // leaves no dead rows behind
        std::string(kSqliteOnly) + "DELETE FROM stat_counts",
        "INSERT INTO stat_counts (name, period, depth, bucket, shard, entries) SELECT name, period, depth, "
        "bucket, 0, entries FROM stat_counts_folded",
        "DROP TABLE stat_counts_folded",
    },
};
// NOLINTEND(bugprone-suspicious-missing-comma)

void Substitute(std::string& sql, const std::string& name, const std::string& text) {
    const auto pos = sql.find(name);
    if (pos != std::string::npos)
        sql.replace(pos, name.size(), text);
}

}  // namespace

Status Migrate(Database& db) {
    return db.Transact(TxKind::Write, [&](Tx& tx) -> Status {
        if (tx.dialect() == Dialect::Postgres) {
            // Several servers may start at once against one database.
            tx.Exec("SELECT pg_advisory_xact_lock(7414)");
        }
        tx.Exec("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
        QueryResult v = tx.Exec("SELECT version FROM schema_version");
        int64_t version = 0;
        if (v.empty()) {
            tx.Exec("INSERT INTO schema_version (version) VALUES (0)");
        } else {
            version = v.rows[0].Int(0);
        }
        const std::string serial =
            tx.dialect() == Dialect::Postgres ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY";
        for (size_t step = static_cast<size_t>(version); step < kSteps.size(); ++step) {
            for (std::string sql : kSteps[step]) {
                bool other_store = false;
                for (const auto& [prefix, dialect] :
                     {std::pair{kPostgresOnly, Dialect::Postgres}, std::pair{kSqliteOnly, Dialect::Sqlite}}) {
                    if (!sql.starts_with(prefix))
                        continue;
                    other_store = tx.dialect() != dialect;
                    sql.erase(0, std::string_view(prefix).size());
                }
                if (other_store)
                    continue;
                Substitute(sql, "{SERIAL}", serial);
                Substitute(sql, "{WITHOUT_ROWID}", tx.dialect() == Dialect::Sqlite ? " WITHOUT ROWID" : "");
                Substitute(sql, "{RANK_KEY}", kRankKeySql);
                tx.Exec(sql);
            }
            tx.Exec("UPDATE schema_version SET version = ?", {static_cast<int64_t>(step + 1)});
            Log::Info("schema upgraded to version " + std::to_string(step + 1));
        }
        return Ok();
    });
}

}  // namespace pebble
