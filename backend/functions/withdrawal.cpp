// Sats withdrawal to the linked payout account, within the daily cap.
#include "api/services.h"
#include "core/calendar.h"
#include "functions/economy.h"
#include "functions/payouts.h"
#include "model/ledger.h"

namespace pebble {
namespace {

using nlohmann::json;

// Last UTC day with a withdrawal, or nothing.
std::optional<int64_t> LastWithdrawDay(FunctionContext& c) {
    QueryResult r = c.tx.Exec(
        std::string("SELECT last_withdraw_day FROM players WHERE id = ?") + c.tx.ForUpdate(), {c.player_id});
    if (r.empty() || r.rows[0].IsNull(0))
        return std::nullopt;
    return r.rows[0].Int(0);
}

// Sets "SR" back to 0 when the day of the last withdrawal is over; returns whether it was.
bool ResetIfDayPassed(FunctionContext& c) {
    const auto last = LastWithdrawDay(c);
    if (last && *last >= DayIndex(c.now_ms / 1000))
        return false;
    const int64_t sr = LockBalance(c.tx, c.player_id, kSatsRedeemed);
    if (sr > 0) {
        auto b = ChangeBalance(c.tx, {c.player_id, kSatsRedeemed, -sr, "day reset", c.request_id, c.now_ms});
        PEBBLE_ASSERT(b.ok(), "resetting SR cannot go below zero");
    }
    return true;
}

std::string TimeLeftToday(int64_t now_ms) {
    const int64_t now_s = now_ms / 1000;
    return FormatDuration(*NextReset(ResetPeriod::Daily, now_s) - now_s);
}

Result<json> HasDayPassed(FunctionContext& c) {
    if (ResetIfDayPassed(c))
        return Answer("hasDayPassed", true, "A day has passed");
    return Answer("hasDayPassed", false, TimeLeftToday(c.now_ms));
}

Result<json> SetSatRedeemed(FunctionContext& c) {
    if (ResetIfDayPassed(c))
        return Answer("setsatRedeemed", true, "0");
    return Answer("setsatRedeemed", false, TimeLeftToday(c.now_ms));
}

Result<json> GetSatRedeemed(FunctionContext& c) {
    return Answer("getsatRedeemed", true, std::to_string(SatsRedeemedToday(c.tx, c.player_id, c.now_ms)));
}

Result<json> Withdraw(FunctionContext& c) {
    auto amount = IntArg(c.args, "amount");
    if (!amount)
        return amount.error();
    QueryResult acct = c.tx.Exec("SELECT zbd_gamertag FROM players WHERE id = ?", {c.player_id});
    if (acct.empty() || acct.rows[0].IsNull(0))
        return Answer("withdraw", false, "please login with ZEBEDEE");
    const std::string gamertag = acct.rows[0].Text(0);
    if (*amount <= 0)
        return Answer("withdraw", false, "amount must be above 0");
    // Locks in the order PT, player row, SR; a deadlock with another order is retried by the store.
    const int64_t pt = LockBalance(c.tx, c.player_id, kSats);
    ResetIfDayPassed(c);
    const int64_t sr = LockBalance(c.tx, c.player_id, kSatsRedeemed);
    const int64_t cap = c.services.settings.economy.withdraw_daily_cap_sats;
    if (*amount > pt)
        return Answer("withdraw", false, "NOT ENOUGH BALANCE!");
    if (sr + *amount > cap) {
        return Answer("withdraw", false,
                      "daily limit of " + std::to_string(cap) +
                          " sats: " + std::to_string(std::max<int64_t>(0, cap - sr)) + " left today");
    }
    auto debit = ChangeBalance(c.tx, {c.player_id, kSats, -*amount, "withdraw", c.request_id, c.now_ms});
    if (!debit)
        return Answer("withdraw", false, "NOT ENOUGH BALANCE!");
    auto counted =
        ChangeBalance(c.tx, {c.player_id, kSatsRedeemed, *amount, "withdraw", c.request_id, c.now_ms});
    if (!counted)
        return counted.error();
    c.tx.Exec("UPDATE players SET last_withdraw_day = ? WHERE id = ?",
              {DayIndex(c.now_ms / 1000), c.player_id});
    Payout payout = QueuePayout(c, "zbd", kSats, *amount, gamertag);
    const Services& services = c.services;
    c.after_commit.push_back([&services, payout](json& answer) {
        const CallOutcome outcome = DeliverPayout(services, payout);
        if (outcome == CallOutcome::Refused)
            answer = Answer("withdraw", false, "The payout was refused; your balance is unchanged");
        else if (outcome == CallOutcome::Unknown)
            answer = Answer("withdraw", true,
                            "Your withdrawal of " + std::to_string(payout.amount) + " sats is on its way");
    });
    return Answer("withdraw", true, "You have withdrawn " + std::to_string(*amount) + " sats");
}

}  // namespace

void RegisterWithdrawalFunctions(FunctionRegistry& r) {
    r.Add("hasDayPassed", HasDayPassed);
    r.Add("setsatRedeemed", SetSatRedeemed);
    r.Add("getsatRedeemed", GetSatRedeemed);
    r.Add("withdraw", Withdraw);
}

}  // namespace pebble
