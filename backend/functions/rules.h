#pragma once
// Per-player allowances by rule and UTC day (or for ever, with day -1).
#include <string>

#include "functions/registry.h"

namespace pebble {

// Books one use worth `amount` under the rule for today if neither `max_uses` (0 = no limit) nor
// `max_total` (0 = no limit) would be exceeded; returns false and books nothing otherwise.
bool UseDailyAllowance(FunctionContext& c, const std::string& rule, int64_t uses, int64_t amount,
                       int64_t max_uses, int64_t max_total, bool lifetime = false);

}  // namespace pebble
