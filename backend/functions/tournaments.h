#pragma once
// Background duties any server process may run: tournament prizes and unfinished payouts.
#include <cstdint>

namespace pebble {

struct Services;

// Pays the prize of every ended tournament period not paid yet; returns how many this call paid.
int SettleTournaments(Services& services, int64_t now_ms);
// Calls the provider again for payouts left pending (a crash or a time-out after the debit).
int RetryPendingPayouts(Services& services);

}  // namespace pebble
