#include "backend/model/runs.h"

namespace pebble {

int64_t BestVerifiedLevel(Tx& tx, const std::string& player_id) {
    QueryResult r =
        tx.Exec("SELECT MAX(level) FROM runs WHERE player_id = ? AND state = ?", {player_id, kRunWon});
    if (r.rows.empty() || r.rows[0].IsNull(0))
        return 0;
    return r.rows[0].Int(0);
}

bool HasVerifiedWin(Tx& tx, const std::string& player_id) {
    return !tx.Exec("SELECT 1 FROM runs WHERE player_id = ? AND state = ? LIMIT 1", {player_id, kRunWon})
                .rows.empty();
}

bool ClaimVerifiedWin(Tx& tx, const std::string& player_id, int64_t now_ms) {
    // The state in the outer statement too: on PostgreSQL a run claimed by a concurrent credit is
    // seen again after its lock is released, and must then no longer match.
    QueryResult r = tx.Exec(
        "UPDATE runs SET credited_at = ? WHERE id = (SELECT id FROM runs WHERE player_id = ? AND state = ? "
        "AND "
        "credited_at IS NULL ORDER BY verified_at, id LIMIT 1) AND credited_at IS NULL",
        {now_ms, player_id, kRunWon});
    return r.changes == 1;
}

std::optional<int64_t> VerifyingUntil(Tx& tx, const std::string& player_id, int64_t now_ms) {
    QueryResult r =
        tx.Exec("SELECT MAX(verify_until) FROM runs WHERE player_id = ? AND state = ? AND verify_until > ?",
                {player_id, kRunVerifying, now_ms});
    if (r.rows.empty() || r.rows[0].IsNull(0))
        return std::nullopt;
    return r.rows[0].Int(0);
}

}  // namespace pebble
