// Sats ("points") functions: reading, crediting within the daily rule, debiting.
#include "backend/core/calendar.h"
#include "backend/functions/registry.h"
#include "backend/functions/rules.h"
#include "backend/model/ledger.h"
#include "backend/services/services.h"

namespace pebble {
namespace {

// The balance goes out as decimal text, not as a JSON number, as it does from the two functions
// below.
Result<nlohmann::json> GetPoints(FunctionContext& c) {
    return Answer("getPoints", true, std::to_string(GetBalance(c.tx, c.player_id, kSats)));
}

Result<nlohmann::json> AddPoint(FunctionContext& c) {
    PEBBLE_TRY(amount, IntArg(c.args, "amount"));
    // Without this a negative amount would turn the credit into a debit.
    if (*amount <= 0)
        return Answer("addPoint", false, "amount must be above 0");
    const auto& econ = c.services.settings.economy;
    PEBBLE_TRY(balance,
               CreditWithinAllowance(c, {"addPoint", 1, *amount, 0, econ.add_point_max_per_day},
                                     {c.player_id, kSats, *amount, "addPoint", c.request_id, c.now_ms}));
    // Two layers: PEBBLE_TRY has already returned any error, and an empty value inside means the
    // daily allowance refused the credit.
    if (!*balance)
        return Answer("addPoint", false, "daily limit of points reached");
    return Answer("addPoint", true, std::to_string(**balance));
}

Result<nlohmann::json> SubtractPoint(FunctionContext& c) {
    PEBBLE_TRY(amount, IntArg(c.args, "amount"));
    // Besides refusing a hidden credit, this keeps the negation below from overflowing on the
    // lowest 64-bit value.
    if (*amount <= 0)
        return Answer("subtractPoint", false, "amount must be above 0");
    auto balance =
        ChangeBalance(c.tx, {c.player_id, kSats, -*amount, "subtractPoint", c.request_id, c.now_ms});
    if (!balance) {
        // The balance is not read beforehand; the ledger's Conflict is what signals too few sats.
        // Other errors are passed on as failures, not as refusals.
        if (balance.error().code == ErrorCode::Conflict)
            return Answer("subtractPoint", false, "insufficient balance");
        return balance.error();
    }
    return Answer("subtractPoint", true, std::to_string(*balance));
}

}  // namespace

void RegisterPointFunctions(FunctionRegistry& r) {
    r.Add("getPoints", GetPoints);
    r.Add("addPoint", AddPoint);
    r.Add("subtractPoint", SubtractPoint);
}

}  // namespace pebble
