#include "functions/rules.h"

#include "core/calendar.h"

namespace pebble {

bool UseDailyAllowance(FunctionContext& c, const std::string& rule, int64_t uses, int64_t amount,
                       int64_t max_uses, int64_t max_total, bool lifetime) {
    const int64_t day = lifetime ? -1 : DayIndex(c.now_ms / 1000);
    // Create the row first so that, on PostgreSQL, the locking read below always finds it.
    c.tx.Exec(
        "INSERT INTO daily_usage (player_id, rule, day, uses, total) VALUES (?, ?, ?, 0, 0) ON CONFLICT DO "
        "NOTHING",
        {c.player_id, rule, day});
    QueryResult r = c.tx.Exec(
        std::string("SELECT uses, total FROM daily_usage WHERE player_id = ? AND rule = ? AND day = ?") +
            c.tx.ForUpdate(),
        {c.player_id, rule, day});
    const int64_t used = r.rows.at(0).Int(0), total = r.rows.at(0).Int(1);
    // Compared as what is left, so that a hostile amount near the integer limit cannot wrap around.
    if (max_uses > 0 && uses > max_uses - used)
        return false;
    if (max_total > 0 && amount > max_total - total)
        return false;
    c.tx.Exec(
        "UPDATE daily_usage SET uses = uses + ?, total = total + ? WHERE player_id = ? AND rule = ? AND day "
        "= ?",
        {uses, amount, c.player_id, rule, day});
    return true;
}

}  // namespace pebble
