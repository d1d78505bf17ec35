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
void RegisterRunFunctions(FunctionRegistry& r);

// Before a level credit: waits, bounded by the replay's own deadline, while one of the player's runs
// is being replayed (or was opened and is about to be sent), so the credit that follows a win finds
// the win verified. Answers nothing (null) for the body.
// A score of `level` waits likewise while the player has no verified win that high.
Result<nlohmann::json> AwaitRunVerdicts(const Services& s, const std::string& player_id, int64_t level = 0);

// In the transaction that records a won run, before it writes the run: pays the reward of a referral
// code the player redeemed before any verified win, once (its row records the payment). The sats
// paid, 0 for none.
int64_t PayWaitingReferral(FunctionContext& c);

}  // namespace pebble
