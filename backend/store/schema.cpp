// The schema, as a list of numbered steps; a database records the last step it has run.
#include <string>
#include <vector>

#include "core/log.h"
#include "store/database.h"

namespace pebble {
namespace {

// "{SERIAL}" becomes the dialect's auto-numbered key column. SQLite's rowid key grows with every
// insert without AUTOINCREMENT's extra write, since ledger and event rows are never deleted.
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
};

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
                const auto pos = sql.find("{SERIAL}");
                if (pos != std::string::npos)
                    sql.replace(pos, 8, serial);
                tx.Exec(sql);
            }
            tx.Exec("UPDATE schema_version SET version = ?", {static_cast<int64_t>(step + 1)});
            Log::Info("schema upgraded to version " + std::to_string(step + 1));
        }
        return Ok();
    });
}

}  // namespace pebble
