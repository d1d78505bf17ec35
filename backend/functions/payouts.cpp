/*
 * Carries a payout from its pending row to a final status. QueuePayout writes the row inside the
 * function's transaction; DeliverPayout later calls the provider with no transaction open around
 * the call and hands a definite answer to Settle, which books it in a transaction of its own.
 * RetryPendingPayouts sends old pending rows down the same path. The first delivery and a retry
 * may overlap, and the row's status decides which of them books the answer.
 */
#include "backend/functions/payouts.h"

#include "backend/functions/payout_limits.h"

#include "backend/core/calendar.h"
#include "backend/core/crypto.h"
#include "backend/core/log.h"
#include "backend/functions/tournaments.h"
#include "backend/model/ledger.h"
#include "backend/model/money_locks.h"
#include "backend/services/services.h"

namespace pebble {

// Only records the payout: the caller must debit the same amount in this transaction, because
// Settle credits it back on a refusal.
Payout QueuePayout(FunctionContext& c, const std::string& kind, const std::string& currency, int64_t amount,
                   const std::string& target) {
    Payout p{"po_" + RandomHex(12), c.player_id, kind, currency, amount, target, c.request_id};
    c.tx.Exec(
        "INSERT INTO payouts (id, player_id, kind, currency, amount, target, status, created_at, updated_at, "
        "request_id) VALUES (?, ?, ?, ?, ?, ?, 'pending', ?, ?, ?)",
        {p.id, p.player_id, p.kind, p.currency, p.amount, p.target, c.now_ms, c.now_ms, p.request_id});
    return p;
}

namespace {

// Any kind other than "zbd" goes to the wallet provider, so a new kind needs its own branch here.
PaymentResult CallProvider(const Services& s, const Payout& p) {
    if (p.kind == "zbd")
        return s.payouts->Pay(p.id, PayoutAccount{"", "", p.target}, p.amount);
    return s.wallet->Transfer(p.id, p.target, p.currency, p.amount);
}

// Books the provider's definite answer once, whichever caller gets there first.
void Settle(const Services& s, const Payout& p, CallOutcome outcome) {
    const int64_t now = s.clock->NowMs();
    Status st = s.db->Transact(TxKind::Write, [&](Tx& tx) -> Status {
        // Unknown must not get this far: it would be booked as failed and the money credited back
        // while the provider may still pay. DeliverPayout returns before that.
        const char* status = outcome == CallOutcome::Done ? "paid" : "failed";
        // A refusal gives the amount back: the player's money first, then the payout's row.
        if (outcome != CallOutcome::Done) {
            // Sats also need SR locked, since ReleaseSatsPayout below lowers it.
            if (p.currency == kSats)
                LockMoney(tx, p.player_id, {kSats, kSatsRedeemed});
            else
                LockMoney(tx, p.player_id, {p.currency.c_str()});
        }
        QueryResult r =
            tx.Exec("UPDATE payouts SET status = ?, updated_at = ? WHERE id = ? AND status = 'pending'",
                    {std::string(status), now, p.id});
        // The second of two callers finds the row no longer pending, changes 0 rows and leaves
        // here, so a refusal is credited back once.
        if (r.changes != 1 || outcome == CallOutcome::Done)
            return Ok();
        PEBBLE_TRY(back, ChangeBalance(tx, {p.player_id, p.currency, p.amount, "payout refused: " + p.id,
                                            p.request_id, now}));
        if (p.currency == kSats) {
            // A retry may settle after midnight, so the bounds are released for the day the payout
            // was created, not for today.
            QueryResult booked = tx.Exec("SELECT created_at FROM payouts WHERE id = ?", {p.id});
            ReleaseSatsPayout(tx, p, booked.rows.at(0).Int(0), now);
        }
        return Ok();
    });
    if (!st)
        Log::Err("payout " + p.id + ": could not book the provider's answer; it stays pending");
}

}  // namespace

CallOutcome DeliverPayout(const Services& s, const Payout& p) {
    // At least one call is made even if the setting is 0 or negative; otherwise the result below
    // would hold no provider's answer.
    const int attempts = std::max(1, p.kind == "zbd" ? s.settings.zbd.attempts : s.settings.wallet.attempts);
    PaymentResult result;
    for (int i = 0; i < attempts; ++i) {
        result = CallProvider(s, p);
        if (result.outcome != CallOutcome::Unknown)
            break;
        Log::Warn("payout " + p.id + " attempt " + std::to_string(i + 1) + ": " + result.message);
    }
    if (result.outcome == CallOutcome::Unknown) {
        Log::Warn("payout " + p.id + " has no definite answer yet; it stays pending");
        return CallOutcome::Unknown;
    }
    Settle(s, p, result.outcome);
    Log::Info("payout " + p.id + " " +
              (result.outcome == CallOutcome::Done ? "paid" : "refused and reversed"));
    return result.outcome;
}

int RetryPendingPayouts(Services& s) {
    // Rows touched within the last 60 seconds are left alone, as their first delivery may still be
    // running. An Unknown answer does not change updated_at, so such a row qualifies again on the
    // next pass.
    const int64_t cutoff = s.clock->NowMs() - 60 * 1000;
    auto pending = TransactValue<
        std::vector<Payout>>(*s.db, TxKind::Read, [&](Tx& tx) -> Result<std::vector<Payout>> {
        std::vector<Payout> out;
        for (const Row& r :
             tx.Exec("SELECT id, player_id, kind, currency, amount, target, request_id FROM payouts "
                     "WHERE status = 'pending' AND updated_at < ? ORDER BY created_at LIMIT 100",
                     {cutoff})
                 .rows)
            out.push_back(Payout{r.Text(0), r.Text(1), r.Text(2), r.Text(3), r.Int(4), r.Text(5), r.Text(6)});
        return out;
    });
    // A failed read reports 0, the same as having nothing to retry.
    if (!pending)
        return 0;
    int done = 0;
    // Runs after the read transaction has ended, so slow provider calls do not hold it open and
    // Settle can start its own write.
    for (const Payout& p : *pending) {
        if (DeliverPayout(s, p) != CallOutcome::Unknown)
            ++done;
    }
    return done;
}

}  // namespace pebble
