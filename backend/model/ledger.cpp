/*
 * Changes a player's amounts by currency and records each change with the balance it left.
 * CreateBalances must have put the rows in place, since ChangeBalance only updates existing ones.
 * The reads take no lock of their own, so whether a debit fits is settled by ChangeBalance's own
 * WHERE clause, not by an earlier read. Everything runs in the caller's transaction, which keeps a
 * balance and its ledger row together.
 */
#include "backend/model/ledger.h"

namespace pebble {

// An existing row is left as it is, so a repeated call never resets an amount.
void CreateBalances(Tx& tx, const std::string& player_id) {
    for (const char* currency : {kSats, kSatsRedeemed, kPlumo}) {
        tx.Exec("INSERT INTO balances (player_id, currency, amount) VALUES (?, ?, 0) ON CONFLICT DO NOTHING",
                {player_id, std::string(currency)});
    }
}

Result<int64_t> ChangeBalance(Tx& tx, const BalanceChange& c) {
    // One statement checks and changes, so concurrent debits serialize on the row lock. On
    // PostgreSQL the same statement first takes the player's row (the lock order of
    // model/money_locks.h: the sub-select runs before the scan it bounds) and writes the ledger row,
    // one round trip for all three.
    const bool one_statement = tx.dialect() == Dialect::Postgres;
    // With a balance of 30, a delta of -50 would give -20: the guard fails, `changed` is empty and
    // no ledger row is inserted. A delta of -30 gives 0 and passes. Parameters bind by position,
    // so the delta is repeated for each place that uses it.
    QueryResult r =
        one_statement
            ? tx.Exec(
                  "WITH who AS (SELECT id FROM players WHERE id = ? FOR UPDATE), "
                  "changed AS (UPDATE balances SET amount = amount + ? WHERE player_id = (SELECT id FROM "
                  "who) AND currency = ? AND amount + ? >= 0 RETURNING amount) "
                  "INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at, request_id) "
                  "SELECT ?::text, ?::text, ?::bigint, amount, ?::text, ?::bigint, ?::text FROM changed "
                  "RETURNING balance",
                  {c.player_id, c.delta, c.currency, c.delta, c.player_id, c.currency, c.delta, c.reason,
                   c.now_ms, c.request_id})
            : tx.Exec(
                  "UPDATE balances SET amount = amount + ? WHERE player_id = ? AND currency = ? AND amount + "
                  "? "
                  ">= 0 RETURNING amount",
                  {c.delta, c.player_id, c.currency, c.delta});
    // No row means a missing balance or a failed guard; this read only picks the error.
    if (r.empty()) {
        if (tx.Exec("SELECT 1 FROM balances WHERE player_id = ? AND currency = ?", {c.player_id, c.currency})
                .empty())
            return Fail(ErrorCode::NotFound, "no such balance");
        return Fail(ErrorCode::Conflict, "insufficient balance");
    }
    const int64_t balance = r.rows[0].Int(0);
    // The ledger row is already written here; going on would record the change twice.
    if (one_statement)
        return balance;
    tx.Exec(
        "INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at, request_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {c.player_id, c.currency, c.delta, balance, c.reason, c.now_ms, c.request_id});
    return balance;
}

int64_t GetBalance(Tx& tx, const std::string& player_id, const std::string& currency) {
    QueryResult r =
        tx.Exec("SELECT amount FROM balances WHERE player_id = ? AND currency = ?", {player_id, currency});
    return r.empty() ? 0 : r.rows[0].Int(0);
}

std::map<std::string, int64_t> Balances(Tx& tx, const std::string& player_id) {
    std::map<std::string, int64_t> out;
    for (const Row& row :
         tx.Exec("SELECT currency, amount FROM balances WHERE player_id = ?", {player_id}).rows)
        out[row.Text(0)] = row.Int(1);
    return out;
}

}  // namespace pebble

#include "backend/core/calendar.h"

namespace pebble {
int64_t SatsRedeemedToday(Tx& tx, const std::string& player_id, int64_t now_ms) {
    QueryResult r = tx.Exec("SELECT last_withdraw_day FROM players WHERE id = ?", {player_id});
    // The stored amount is not reset here when the day turns, only ignored unless the day index
    // matches. DayIndex is given seconds, hence the division.
    if (r.empty() || r.rows[0].IsNull(0) || r.rows[0].Int(0) != DayIndex(now_ms / 1000))
        return 0;
    return GetBalance(tx, player_id, kSatsRedeemed);
}
}  // namespace pebble
