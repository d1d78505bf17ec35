#pragma once
// Registration of the economy's function groups.
#include "backend/functions/registry.h"

namespace pebble {

void RegisterBalanceFunctions(FunctionRegistry& r);
void RegisterWithdrawalFunctions(FunctionRegistry& r);
void RegisterTransferFunctions(FunctionRegistry& r);
void RegisterTournamentFunctions(FunctionRegistry& r);
void RegisterAccountLinkFunctions(FunctionRegistry& r);
void RegisterReferralFunctions(FunctionRegistry& r);

}  // namespace pebble
