// Sats withdrawal to the linked payout account, within the daily cap.
#include "backend/core/calendar.h"
#include "backend/functions/economy.h"
#include "backend/functions/payout_limits.h"
#include "backend/functions/payouts.h"
#include "backend/model/ledger.h"
#include "backend/model/money_locks.h"
#include "backend/services/services.h"

namespace pebble {
namespace {

using nlohmann::json;

// The milliseconds of now_ms are cut off before the subtraction: with a reset at second 86,400 and
// now_ms at 1,999, it formats 86,399 seconds.
std::string TimeLeftToday(int64_t now_ms) {
    const int64_t now_s = now_ms / 1000;
    return FormatDuration(*NextReset(ResetPeriod::Daily, now_s) - now_s);
}

// A false answer is no failure here: it means no reset was due, and its text carries the time
// left.
Result<json> HasDayPassed(FunctionContext& c) {
    if (ResetIfDayPassed(c))
        return Answer("hasDayPassed", true, "A day has passed");
    return Answer("hasDayPassed", false, TimeLeftToday(c.now_ms));
}

// Takes no value from the client: it runs the same reset as HasDayPassed and differs only in
// answering "0" when one took place.
Result<json> SetSatRedeemed(FunctionContext& c) {
    if (ResetIfDayPassed(c))
        return Answer("setsatRedeemed", true, "0");
    return Answer("setsatRedeemed", false, TimeLeftToday(c.now_ms));
}

Result<json> GetSatRedeemed(FunctionContext& c) {
    return Answer("getsatRedeemed", true, std::to_string(SatsRedeemedToday(c.tx, c.player_id, c.now_ms)));
}

Result<json> Withdraw(FunctionContext& c) {
    PEBBLE_TRY(amount, IntArg(c.args, "amount"));
    // Locked before the checks, so that the balance compared below is still the one debited.
    std::map<std::string, int64_t> held = LockMoney(c.tx, c.player_id, {kSats, kSatsRedeemed});
    QueryResult acct = c.tx.Exec("SELECT zbd_gamertag FROM players WHERE id = ?", {c.player_id});
    if (acct.empty() || acct.rows[0].IsNull(0))
        return Answer("withdraw", false, "please login with ZEBEDEE");
    const std::string gamertag = acct.rows[0].Text(0);
    if (*amount <= 0)
        return Answer("withdraw", false, "amount must be above 0");
    if (*amount > held[kSats])
        return Answer("withdraw", false, "NOT ENOUGH BALANCE!");
    // Reserved only after the balance check, so an amount the player does not hold never reaches
    // the daily bounds. A value in `refused` is the text to show.
    if (auto refused = ReserveSatsPayout(c, "withdraw", PayoutScope("zbd", gamertag), *amount))
        return Answer("withdraw", false, *refused);
    auto debit = ChangeBalance(c.tx, {c.player_id, kSats, -*amount, "withdraw", c.request_id, c.now_ms});
    if (!debit)
        return Answer("withdraw", false, "NOT ENOUGH BALANCE!");
    // Queued in the debit's transaction, so that a payout left unfinished after the commit can be
    // found and retried.
    Payout payout = QueuePayout(c, "zbd", kSats, *amount, gamertag);
    const Services& services = c.services;
    // Runs once the debit is committed, so the provider is never called for one that was rolled
    // back. It captures the services and a copy of the payout, not `c`. An Unknown outcome still
    // answers true, because the provider may have paid and the debit stands; any outcome other
    // than Refused or Unknown keeps the answer returned below.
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
