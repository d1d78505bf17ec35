#include "backend/functions/rules.h"

#include <limits>

#include "backend/core/calendar.h"

namespace pebble {
namespace {

int64_t AllowanceDay(const FunctionContext& c, const Allowance& a) {
    return a.lifetime ? -1 : DayIndex(c.now_ms / 1000);
}

// Whether a first use (no row yet) fits at all; later uses are checked by the statement.
bool FirstUseFits(const Allowance& a) {
    return (a.max_uses <= 0 || a.uses <= a.max_uses) && (a.max_total <= 0 || a.amount <= a.max_total);
}

// The upsert that books a use only within the limits, compared as what is left so that a hostile
// amount near the integer limit cannot wrap around. A limit of 0 compares against the largest value.
constexpr const char* kBookUseValues =
    "INSERT INTO daily_usage (player_id, rule, day, uses, total) VALUES (?, ?, ?, ?, ?)";
// The same row from a SELECT: "... FROM <source> WHERE ...", then kBookUseConflict.
constexpr const char* kBookUseFrom =
    "INSERT INTO daily_usage (player_id, rule, day, uses, total) SELECT ?::text, ?::text, ?::bigint, "
    "?::bigint, ?::bigint FROM";
constexpr const char* kBookUseConflict =
    " ON CONFLICT (player_id, rule, day) DO UPDATE SET uses = daily_usage.uses + excluded.uses, "
    "total = daily_usage.total + excluded.total "
    "WHERE daily_usage.uses <= ? - excluded.uses AND daily_usage.total <= ? - excluded.total";

std::vector<Value> BookUseParams(const FunctionContext& c, const Allowance& a) {
    constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();
    return {c.player_id,
            a.rule,
            AllowanceDay(c, a),
            a.uses,
            a.amount,
            a.max_uses > 0 ? a.max_uses : kNoLimit,
            a.max_total > 0 ? a.max_total : kNoLimit};
}

}  // namespace

bool UseDailyAllowance(FunctionContext& c, const Allowance& a) {
    if (!FirstUseFits(a))
        return false;
    return !c.tx.Exec(std::string(kBookUseValues) + kBookUseConflict + " RETURNING uses", BookUseParams(c, a))
                .empty();
}

Result<std::optional<int64_t>> CreditWithinAllowance(FunctionContext& c, const Allowance& a,
                                                     const BalanceChange& change) {
    if (!FirstUseFits(a))
        return std::optional<int64_t>();
    if (c.tx.dialect() != Dialect::Postgres) {
        // SQLite runs in-process: a statement costs no round trip, and it has no writing CTEs.
        if (!UseDailyAllowance(c, a))
            return std::optional<int64_t>();
        PEBBLE_TRY(b, ChangeBalance(c.tx, change));
        return std::optional<int64_t>(*b);
    }
    // One round trip, which takes its locks in the order of model/money_locks.h: the player's row, the
    // balance row, then the allowance row, each step reading the one before it so that it runs after
    // it. The use is booked, and only then the balance changes and its ledger row is written. A change
    // refused after the use was booked leaves no trace, since the refusal rolls the call back.
    std::vector<Value> params{change.player_id, change.player_id, change.currency};
    for (Value& v : BookUseParams(c, a))
        params.push_back(std::move(v));
    for (const Value& v :
         std::vector<Value>{change.delta, change.player_id, change.currency, change.delta, change.player_id,
                            change.currency, change.delta, change.reason, change.now_ms, change.request_id})
        params.push_back(v);
    static const std::string statement =
        std::string(
            "WITH who AS (SELECT id FROM players WHERE id = ? FOR UPDATE), "
            "held AS (SELECT amount FROM balances WHERE player_id = ? AND currency = ? AND "
            "EXISTS (SELECT 1 FROM who) FOR UPDATE), "
            "used AS (") +
        kBookUseFrom + " held WHERE TRUE" + kBookUseConflict +
        " RETURNING 1), "
        "changed AS (UPDATE balances SET amount = amount + ? WHERE player_id = ? AND currency = ? AND "
        "amount + ? >= 0 AND EXISTS (SELECT 1 FROM used) RETURNING amount), "
        "booked AS (INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at, "
        "request_id) "
        "SELECT ?::text, ?::text, ?::bigint, amount, ?::text, ?::bigint, ?::text FROM changed RETURNING "
        "balance) "
        "SELECT (SELECT COUNT(*) FROM held), (SELECT COUNT(*) FROM used), (SELECT balance FROM booked)";
    QueryResult r = c.tx.Exec(statement, params);
    const Row& row = r.rows.at(0);
    if (row.Int(0) == 0)
        return Fail(ErrorCode::NotFound, "no such balance");
    if (row.Int(1) == 0)
        return std::optional<int64_t>();
    if (row.IsNull(2))
        return Fail(ErrorCode::Conflict, "insufficient balance");
    return std::optional<int64_t>(row.Int(2));
}

}  // namespace pebble
