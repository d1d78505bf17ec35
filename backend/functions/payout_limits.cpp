/*
 * Keeps sats payouts inside daily bounds held in two places: the player's SR balance, and
 * payout_usage rows, one per payout account and one for the whole title. ReserveSatsPayout clears
 * a stale SR, tests the bounds from the player outwards and books SR last. ReleaseSatsPayout takes
 * a refused payout out of the same counters. A refusal by the title budget comes after the
 * account's row was raised, so the caller must turn a refusal text into a rolled-back transaction.
 */
#include "backend/functions/payout_limits.h"

#include "backend/core/calendar.h"
#include "backend/core/log.h"
#include "backend/model/ledger.h"
#include "backend/model/money_locks.h"
#include "backend/services/services.h"

namespace pebble {
namespace {

// Holds no colon, so it cannot collide with a key from PayoutScope, which contains one.
constexpr const char* kTitleScope = "title";

// Adds `amount` to the day's total of the scope if it stays within `limit`; one statement, so
// concurrent payouts of one scope serialize on its row. Returns the total before, when refused.
std::optional<int64_t> AddWithin(Tx& tx, const std::string& scope, int64_t day, int64_t amount,
                                 int64_t limit) {
    // The insert branch of the statement has no limit of its own; without this test the first
    // payout of a day could exceed it.
    if (amount <= limit) {
        // Compared as what is left, so that no amount near the integer limit can wrap around.
        QueryResult r = tx.Exec(
            "INSERT INTO payout_usage (scope, day, total) VALUES (?, ?, ?) ON CONFLICT (scope, day) DO "
            "UPDATE "
            "SET total = payout_usage.total + excluded.total WHERE payout_usage.total <= ? - excluded.total "
            "RETURNING total",
            {scope, day, amount, limit});
        // A failed WHERE returns no row. With limit 1000 and total 700, an amount of 300 passes
        // (700 <= 700) and 301 does not (700 <= 699).
        if (!r.empty())
            return std::nullopt;
    }
    // No row means nothing was booked that day, so the refusal carries 0; callers must test for a
    // value, not for a nonzero one.
    QueryResult used = tx.Exec("SELECT total FROM payout_usage WHERE scope = ? AND day = ?", {scope, day});
    return used.empty() ? 0 : used.rows[0].Int(0);
}

std::string Left(int64_t cap, int64_t used) {
    return std::to_string(std::max<int64_t>(0, cap - used));
}

}  // namespace

// ReleaseSatsPayout rebuilds this key from the payout's kind and target, so the scope given to
// ReserveSatsPayout has to be built from the same two strings.
std::string PayoutScope(const std::string& kind, const std::string& target) {
    return kind + ":" + target;
}

bool ResetIfDayPassed(FunctionContext& c) {
    const int64_t sr = LockMoney(c.tx, c.player_id, {kSatsRedeemed})[kSatsRedeemed];
    QueryResult r = c.tx.Exec("SELECT last_withdraw_day FROM players WHERE id = ?", {c.player_id});
    // A null day counts as passed. The day itself is not stamped here, so this keeps returning
    // true until ReserveSatsPayout books a payout.
    if (!r.empty() && !r.rows[0].IsNull(0) && r.rows[0].Int(0) >= DayIndex(c.now_ms / 1000))
        return false;
    if (sr > 0) {
        auto b = ChangeBalance(c.tx, {c.player_id, kSatsRedeemed, -sr, "day reset", c.request_id, c.now_ms});
        BACKEND_ASSERT(b.ok(), "resetting SR cannot go below zero");
    }
    return true;
}

std::optional<std::string> ReserveSatsPayout(FunctionContext& c, const std::string& reason,
                                             const std::string& scope, int64_t amount) {
    BACKEND_ASSERT(amount > 0, "a payout books a positive amount");
    const auto& e = c.services.settings.economy;
    const int64_t cap = e.withdraw_daily_cap_sats;
    const int64_t day = DayIndex(c.now_ms / 1000);
    // Has to come before SR is read, or an earlier day's sats would count against today's cap.
    ResetIfDayPassed(c);
    const int64_t sr = GetBalance(c.tx, c.player_id, kSatsRedeemed);
    if (amount > cap - sr)
        return "daily limit of " + std::to_string(cap) + " sats: " + Left(cap, sr) + " left today";
    if (auto used = AddWithin(c.tx, scope, day, amount, cap))
        return "daily limit of " + std::to_string(cap) +
               " sats for this payout account: " + Left(cap, *used) + " left today";
    // A budget of 0 or less means no title bound, and then no title row is written either.
    if (e.payout_budget_sats_per_day > 0) {
        if (auto used = AddWithin(c.tx, kTitleScope, day, amount, e.payout_budget_sats_per_day)) {
            Log::Warn("payout of " + std::to_string(amount) + " sats refused: the daily payout budget of " +
                      std::to_string(e.payout_budget_sats_per_day) + " sats has " +
                      Left(e.payout_budget_sats_per_day, *used) + " left");
            return std::string("payouts are paused for today; please try again tomorrow");
        }
    }
    auto counted = ChangeBalance(c.tx, {c.player_id, kSatsRedeemed, amount, reason, c.request_id, c.now_ms});
    BACKEND_ASSERT(counted.ok(), "SR only grows here");
    // Ties the SR just booked to today; without it the next ResetIfDayPassed would wipe the count
    // and reopen the cap.
    c.tx.Exec("UPDATE players SET last_withdraw_day = ? WHERE id = ?", {day, c.player_id});
    return std::nullopt;
}

void ReleaseSatsPayout(Tx& tx, const Payout& p, int64_t booked_at_ms, int64_t now_ms) {
    const int64_t day = DayIndex(booked_at_ms / 1000);
    // "SR" only if the day the sats were counted in is still the player's current withdrawal day.
    const int64_t sr = LockMoney(tx, p.player_id, {kSatsRedeemed})[kSatsRedeemed];
    QueryResult last = tx.Exec("SELECT last_withdraw_day FROM players WHERE id = ?", {p.player_id});
    const bool same_day = !last.empty() && !last.rows[0].IsNull(0) && last.rows[0].Int(0) == day;
    // SR may hold less than the payout, so the undo stops at what is there; after a change of
    // withdrawal day it is 0, as SR then counts other sats.
    const int64_t undo = same_day ? std::min(sr, p.amount) : 0;
    if (undo > 0) {
        auto back = ChangeBalance(
            tx, {p.player_id, kSatsRedeemed, -undo, "payout refused: " + p.id, p.request_id, now_ms});
        BACKEND_ASSERT(back.ok(), "SR cannot go below zero here");
    }
    // These rows are keyed by the booking day, so they are corrected even when SR has moved on.
    // The total test keeps a counter from going negative, and a missing title row is simply not
    // matched.
    for (const std::string& scope : {PayoutScope(p.kind, p.target), std::string(kTitleScope)}) {
        tx.Exec("UPDATE payout_usage SET total = total - ? WHERE scope = ? AND day = ? AND total >= ?",
                {p.amount, scope, day, p.amount});
    }
}

}  // namespace pebble
