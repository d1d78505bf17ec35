/*
 * Remembers which player a ticket hash belongs to, spread over separately locked shards so that
 * requests on different shards do not wait for each other. Each operation picks its shard from the
 * hash and holds that one mutex while it works.
 */
#include "backend/api/session_cache.h"

#include <functional>

namespace pebble {

SessionCache::Shard& SessionCache::ShardOf(const std::string& ticket_hash) {
    return shards_[std::hash<std::string>{}(ticket_hash) % kShards];
}

std::optional<std::string> SessionCache::Find(const std::string& ticket_hash) {
    Shard& shard = ShardOf(ticket_hash);
    std::lock_guard lock(shard.mutex);
    auto it = shard.players.find(ticket_hash);
    if (it == shard.players.end())
        return std::nullopt;
    // Copied while the lock is still held, since another thread may clear the shard right after.
    return it->second;
}

void SessionCache::Remember(const std::string& ticket_hash, const std::string& player_id) {
    Shard& shard = ShardOf(ticket_hash);
    std::lock_guard lock(shard.mutex);
    // A full shard loses all its entries at once; those tickets simply miss in Find until they are
    // remembered again.
    if (shard.players.size() >= kPerShard)
        shard.players.clear();
    shard.players.insert_or_assign(ticket_hash, player_id);
}

void SessionCache::Forget(const std::string& ticket_hash) {
    Shard& shard = ShardOf(ticket_hash);
    std::lock_guard lock(shard.mutex);
    shard.players.erase(ticket_hash);
}

}  // namespace pebble
