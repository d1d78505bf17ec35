/*
 * Remembers the answer to a player's keyed request so that a retry gets it back instead of running
 * again. A call starts with LookUpKey; after New the answer is saved with StoreAnswer, and
 * UpdateAnswer may replace it later.
 */
#include "backend/model/idempotency.h"

#include "backend/core/crypto.h"

namespace pebble {

std::string RequestHash(const std::string& function, const std::string& body) {
    return Sha256Hex(function + "\n" + body);
}

KeyLookup LookUpKey(Tx& tx, const std::string& player_id, const std::string& key,
                    const std::string& request_hash, int64_t now_ms) {
    QueryResult prev = tx.Exec(
        std::string(
            "SELECT answer, created_at, request_hash FROM idempotency WHERE player_id = ? AND key = ?") +
            tx.ForUpdate(),
        {player_id, key});
    if (prev.empty())
        return {};
    const Row& row = prev.rows[0];
    // A record exactly 24 hours old counts as expired. Deleting it clears the way for StoreAnswer,
    // which only inserts.
    if (row.Int(1) <= now_ms - kIdempotencyLifetimeMs) {
        tx.Exec("DELETE FROM idempotency WHERE player_id = ? AND key = ?", {player_id, key});
        return {};
    }
    // A record written before keys were bound to their request has no hash; it replays as it did.
    const std::string stored = row.Text(2);
    if (!stored.empty() && stored != request_hash)
        return {KeyLookup::OtherRequest, nullptr};
    // With exceptions switched off, unparsable text yields a discarded JSON value instead of a
    // throw.
    return {KeyLookup::Replay, nlohmann::json::parse(row.Text(0), nullptr, false)};
}

void StoreAnswer(Tx& tx, const std::string& player_id, const std::string& key,
                 const std::string& request_hash, int64_t now_ms, const std::string& answer) {
    tx.Exec(
        "INSERT INTO idempotency (player_id, key, created_at, answer, request_hash) VALUES (?, ?, ?, ?, ?)",
        {player_id, key, now_ms, answer, request_hash});
}

void UpdateAnswer(Tx& tx, const std::string& player_id, const std::string& key, const std::string& answer) {
    // The creation time stays as it was, so a new answer does not extend the key's lifetime.
    tx.Exec("UPDATE idempotency SET answer = ? WHERE player_id = ? AND key = ?", {answer, player_id, key});
}

}  // namespace pebble
