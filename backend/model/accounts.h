#pragma once
// Players, device sign-in, session tickets and display names.
#include <optional>
#include <string>

#include "backend/core/result.h"
#include "backend/store/database.h"

namespace pebble {

struct SignIn {
    std::string player_id;
    bool newly_created = false;
};

// Where a sign-in comes from, and how many accounts that address may create per hour (0 = any); an
// IPv6 address counts with the rest of its /64.
struct SignInSource {
    std::string address;
    int64_t accounts_per_hour = 0;
};

// Finds the account of a device, creating it (with zero balances) when asked; two concurrent first
// sign-ins of one device end up with the same account. A creation beyond the address's limit is
// refused (RateLimited) and creates nothing.
Result<SignIn> SignInDevice(Tx& tx, const std::string& device_id, bool create, int64_t now_ms,
                            const SignInSource& source = {});
bool PlayerExists(Tx& tx, const std::string& player_id);

// Returns the new ticket; only its hash is stored.
std::string CreateSession(Tx& tx, const std::string& player_id, int64_t now_ms, int64_t ttl_seconds);
// A session ticket's check in two halves, so that the read can be sent ahead of time: the statement
// (one parameter, the ticket's hash) and what its result means at now_ms (the player, or why the
// ticket is refused).
const char* SessionRead();
Result<std::string> JudgeSession(const QueryResult& read, int64_t now_ms);

std::optional<std::string> DisplayName(Tx& tx, const std::string& player_id);
// Checks length and characters; the message says what is wrong.
Status ValidateDisplayName(const std::string& name);
Status SetDisplayName(Tx& tx, const std::string& player_id, const std::string& name);

}  // namespace pebble
