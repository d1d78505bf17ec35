#pragma once
// The day's bounds on sats leaving the game, whatever the way out ("withdraw" to the payout account,
// "UserWithdraw" to the wallet): the cap per player ("SR"), the same cap per payout account (so
// many accounts linked to one payout account share it), and the operator's budget for the title.
#include <optional>
#include <string>

#include "backend/functions/payouts.h"
#include "backend/functions/registry.h"

namespace pebble {

// The counter a payout account's sats are booked under: "zbd:GAMERTAG" or "wallet:EMAIL".
std::string PayoutScope(const std::string& kind, const std::string& target);

// Sets "SR" back to 0 when the day of the player's last withdrawal is over; returns whether it was.
// Takes the player's row and "SR" (LockMoney).
bool ResetIfDayPassed(FunctionContext& c);

// Books `amount` sats against every bound of today, or books nothing and returns the refusal text.
// The caller has locked the player's money with LockMoney, "SR" and the balance the sats leave.
std::optional<std::string> ReserveSatsPayout(FunctionContext& c, const std::string& reason,
                                             const std::string& scope, int64_t amount);

// A payout the provider refused no longer counts against the bounds of the day it was booked in.
// The caller has locked the player's money with LockMoney, "SR" among it.
void ReleaseSatsPayout(Tx& tx, const Payout& payout, int64_t booked_at_ms, int64_t now_ms);

}  // namespace pebble
