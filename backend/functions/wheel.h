#pragma once
// The lucky wheel the server draws: its functions, the weighted draw, and the claim of a drawn prize.
#include <vector>

#include "backend/core/settings.h"
#include "backend/functions/registry.h"

namespace pebble {

// The weighted draw of a wheel for r in [0, 100): the first piece whose chance reaches r, or
// `previous` (the player's last piece, 0 before any) when none does.
int64_t WeightedWheelPiece(const std::vector<WheelPiece>& wheel, int64_t r, int64_t previous);

// "UpdateBalance" "Spinner": credits `amount` sats only when it is the amount of the player's last
// spin, a Money piece not claimed yet, and marks that spin claimed; any other claim is refused.
nlohmann::json ClaimWheelPrize(FunctionContext& c, int64_t amount);

void RegisterWheelFunctions(FunctionRegistry& r);

}  // namespace pebble
