#pragma once
// Money leaving the game exactly once: the debit and a pending payout row commit together, then the
// provider is called with the payout's id as idempotency key; the row is marked paid, or the debit is
// reversed if the provider refuses. A payout without a definite answer stays pending and is retried.
#include <string>

#include "backend/functions/registry.h"
#include "backend/providers/providers.h"

namespace pebble {

struct Payout {
    std::string id;
    std::string player_id;
    std::string kind;      // "zbd" (sats to the payout account) or "wallet" (to a wallet or address)
    std::string currency;  // balance the amount was taken from: PT or PMO
    int64_t amount = 0;
    std::string target;  // gamertag, wallet account or address
    std::string request_id;
};

// Inside the function's transaction: records the payout as pending and returns it.
Payout QueuePayout(FunctionContext& c, const std::string& kind, const std::string& currency, int64_t amount,
                   const std::string& target);
// After commit: calls the provider (retrying with the same key) and books the outcome.
CallOutcome DeliverPayout(const Services& services, const Payout& payout);

}  // namespace pebble
