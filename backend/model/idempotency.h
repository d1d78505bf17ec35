#pragma once
// Idempotency keys of function calls: a key names one request (the function and a hash of its
// arguments) of one player for 24 hours; the same key again returns the first answer, and the same key
// with another request is refused.
#include <nlohmann/json.hpp>
#include <string>

#include "backend/store/database.h"

namespace pebble {

inline constexpr int64_t kIdempotencyLifetimeMs = 24LL * 3600 * 1000;

// What a request is bound to: the function's name and a hash of the request body that carries its
// arguments. The body as sent, not re-written: a retry sends the same bytes, and writing out a value
// a client nested thousands deep would recurse as deep.
std::string RequestHash(const std::string& function, const std::string& body);

struct KeyLookup {
    enum Kind { New, Replay, OtherRequest } kind = New;
    nlohmann::json answer;  // the first answer, for Replay
};

// Inside the call's transaction: finds the key of the player, dropping a record that has expired,
// and locks it (PostgreSQL) so that a concurrent call with the same key waits for this one.
KeyLookup LookUpKey(Tx& tx, const std::string& player_id, const std::string& key,
                    const std::string& request_hash, int64_t now_ms);
void StoreAnswer(Tx& tx, const std::string& player_id, const std::string& key,
                 const std::string& request_hash, int64_t now_ms, const std::string& answer);
// The answer as it stood after the work that followed the commit (a payout's outcome).
void UpdateAnswer(Tx& tx, const std::string& player_id, const std::string& key, const std::string& answer);

}  // namespace pebble
