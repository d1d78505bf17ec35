// Tournament entry by fee, enrolment checks, and the prize for the top enrolled player of a period.
#include "backend/functions/tournaments.h"

#include "backend/core/log.h"
#include "backend/core/money.h"
#include "backend/functions/economy.h"
#include "backend/model/leaderboards.h"
#include "backend/model/ledger.h"
#include "backend/model/money_locks.h"
#include "backend/services/services.h"

namespace pebble {
namespace {

using nlohmann::json;

// Null stands for both an unknown board and one without an entry fee, so callers refuse the two
// alike.
const BoardSettings* Tournament(const Services& s, const std::string& name) {
    const BoardSettings* b = s.settings.FindBoard(name);
    return b && b->fee_cents > 0 ? b : nullptr;
}

// The period comes from `now_ms` and the board's reset, exactly as PayFee derives it for its
// insert, so the check and the payment look at the same row. An enrolment counts for one period:
// once the board resets, the lookup finds nothing until the fee is paid again.
bool Enrolled(Tx& tx, const BoardSettings& b, const std::string& player, int64_t now_ms) {
    return !tx.Exec("SELECT 1 FROM enrolments WHERE board = ? AND period = ? AND player_id = ?",
                    {b.name, PeriodId(b.reset, now_ms / 1000), player})
                .empty();
}

Result<json> IsEnrolled(FunctionContext& c) {
    PEBBLE_TRY(name, TextArg(c.args, "leaderBoard"));
    const BoardSettings* b = Tournament(c.services, *name);
    if (!b)
        return Answer("isEnrolledInTournament", false, "unknown tournament");
    // A false answer here covers two cases, no such tournament or no enrolment in the current
    // period; only the message tells them apart.
    const bool yes = Enrolled(c.tx, *b, c.player_id, c.now_ms);
    return Answer("isEnrolledInTournament", yes, yes ? "enrolled" : "not enrolled");
}

// Debit, enrolment row and mark share the call's transaction, so a refusal at any step after the
// debit also undoes the debit.
Result<json> PayFee(FunctionContext& c) {
    const char* t = "subtractPlumoForTournament";
    PEBBLE_TRY(amount, IntArg(c.args, "amount"));
    PEBBLE_TRY(name, TextArg(c.args, "leaderBoard"));
    PEBBLE_TRY(is_fee, BoolArg(c.args, "isTournamentFee"));
    const BoardSettings* b = Tournament(c.services, *name);
    if (!b)
        return Answer(t, false, "unknown tournament");
    if (!*is_fee)
        return Answer(t, false, "isTournamentFee must be true");
    // The fee is kept in cents while the caller sends whole PMO: a fee of 500 accepts only 5. The
    // remainder test comes first because division truncates: a fee of 250 would otherwise match an
    // amount of 2.
    if (b->fee_cents % 100 != 0 || *amount != b->fee_cents / 100)
        return Answer(t, false, "the entry fee is " + FormatCents(b->fee_cents) + " PMO");
    // Answers a repeated payment before any money moves; the insert below decides between payments
    // that run at once.
    if (Enrolled(c.tx, *b, c.player_id, c.now_ms))
        return Answer(t, false, "already enrolled in this tournament");
    auto debit = ChangeBalance(
        c.tx, {c.player_id, kPlumo, -b->fee_cents, "tournament fee " + b->name, c.request_id, c.now_ms});
    if (!debit)
        return Answer(t, false, "Insufficient balance");
    // A concurrent payment of the same player for the same period inserts nothing here and is refused,
    // which rolls its debit back.
    QueryResult ins = c.tx.Exec(
        "INSERT INTO enrolments (board, period, player_id, fee, created_at) VALUES (?, ?, ?, ?, ?) ON "
        "CONFLICT DO NOTHING",
        {b->name, PeriodId(b->reset, c.now_ms / 1000), c.player_id, b->fee_cents, c.now_ms});
    if (ins.changes != 1)
        return Answer(t, false, "already enrolled in this tournament");
    MarkEnrolled(c.tx, b->name, PeriodId(b->reset, c.now_ms / 1000), c.player_id);
    return Answer(t, true, "enrolled");
}

}  // namespace

// Each handler repeats its registered name as the type of its answers, so the two strings must
// change together.
void RegisterTournamentFunctions(FunctionRegistry& r) {
    r.Add("isEnrolledInTournament", IsEnrolled);
    r.Add("subtractPlumoForTournament", PayFee);
}

// Each period is settled in its own write transaction, so one failure leaves the others alone. A
// period without a prize row is found again by the next call, which makes repeated calls harmless.
int SettleTournaments(Services& s, int64_t now_ms) {
    int paid = 0;
    for (const BoardSettings& b : s.settings.boards) {
        if (b.reset == ResetPeriod::Never || b.prize_sats <= 0)
            continue;
        const int64_t current = PeriodId(b.reset, now_ms / 1000);
        auto periods = TransactValue<
            std::vector<int64_t>>(*s.db, TxKind::Read, [&](Tx& tx) -> Result<std::vector<int64_t>> {
            std::vector<int64_t> out;
            // Enrolments drive the search, so a period nobody entered is never listed. The running
            // period is left out: with `current` at 12, only 11 and earlier qualify. Another
            // process may settle a listed period before its turn below, which the prize row's
            // insert detects.
            for (const Row& r :
                 tx.Exec(
                       "SELECT DISTINCT e.period FROM enrolments e WHERE e.board = ? AND e.period < ? AND "
                       "NOT EXISTS (SELECT 1 FROM prizes p WHERE p.board = e.board AND p.period = e.period)",
                       {b.name, current})
                     .rows)
                out.push_back(r.Int(0));
            return out;
        });
        if (!periods)
            continue;
        for (int64_t period : *periods) {
            Status st = s.db->Transact(TxKind::Write, [&](Tx& tx) -> Status {
                // The winner's money is locked before the prize row, which every process shares.
                auto winner = TopEnrolled(tx, b.name, period);
                if (winner)
                    LockMoney(tx, winner->player_id, {kSats});
                // The prize row's key makes the payment happen once, whichever process gets here first.
                QueryResult claim = tx.Exec(
                    "INSERT INTO prizes (board, period, winner, amount, created_at) VALUES (?, ?, NULL, ?, "
                    "?) "
                    "ON CONFLICT DO NOTHING",
                    {b.name, period, b.prize_sats, now_ms});
                // No change means the period was already settled. Without a winner the new row is
                // still committed, its winner NULL, so the period counts as settled and retention
                // may remove its statistics.
                if (claim.changes != 1 || !winner)
                    return Ok();
                tx.Exec("UPDATE prizes SET winner = ? WHERE board = ? AND period = ?",
                        {winner->player_id, b.name, period});
                // An error here leaves the transaction with a failure, which takes the prize row
                // back too, so the period stays open for a later call. The request id is built
                // from board and period: board "weekly" and period 11 give "prize-weekly-11".
                PEBBLE_TRY(credit,
                           ChangeBalance(tx, {winner->player_id, kSats, b.prize_sats,
                                              "tournament prize " + b.name + " " + std::to_string(period),
                                              "prize-" + b.name + "-" + std::to_string(period), now_ms}));
                ++paid;
                Log::Info("tournament " + b.name + " period " + std::to_string(period) + ": prize paid to " +
                          winner->player_id);
                return Ok();
            });
            if (!st)
                Log::Err("tournament " + b.name + ": could not settle period " + std::to_string(period));
        }
    }
    return paid;
}

}  // namespace pebble
