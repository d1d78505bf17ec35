#pragma once
// Per-player allowances by rule and UTC day (or for ever, with day -1).
#include <optional>
#include <string>

#include "backend/functions/registry.h"
#include "backend/model/ledger.h"

namespace pebble {

struct Allowance {
    std::string rule;
    int64_t uses = 1;       // uses this call books
    int64_t amount = 0;     // amount this call books
    int64_t max_uses = 0;   // per day; 0 = no limit
    int64_t max_total = 0;  // per day; 0 = no limit
    bool lifetime = false;  // one allowance for ever instead of one per day
};

// Books one use of the allowance for today if neither limit would be exceeded; returns false and
// books nothing otherwise.
bool UseDailyAllowance(FunctionContext& c, const Allowance& allowance);

// The allowance and the balance change it pays for, with its ledger row, booked together (on
// PostgreSQL in one statement). Nothing when the allowance is used up; the balance change's error
// when that is refused; otherwise the new balance.
Result<std::optional<int64_t>> CreditWithinAllowance(FunctionContext& c, const Allowance& allowance,
                                                     const BalanceChange& change);

}  // namespace pebble
