/*
 * Fills the registry with the economy's function groups in one call; a name added by two groups
 * trips the assert in FunctionRegistry::Add.
 */
#include "backend/functions/economy.h"
#include "backend/functions/wheel.h"

namespace pebble {

void RegisterEconomyFunctions(FunctionRegistry& r) {
    RegisterBalanceFunctions(r);
    RegisterWithdrawalFunctions(r);
    RegisterTransferFunctions(r);
    RegisterTournamentFunctions(r);
    RegisterAccountLinkFunctions(r);
    RegisterReferralFunctions(r);
    RegisterRunFunctions(r);
    RegisterWheelFunctions(r);
}

}  // namespace pebble
