#pragma once
// The player of each session ticket this process has found valid, so that a later request's session
// read can travel with the first statement of its transaction (its player is a parameter of that
// statement). The read still runs for every request: a ticket's player never changes, only whether
// the ticket is still good. Bounded: a shard is cleared when it is full.
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace pebble {

class SessionCache {
  public:
    std::optional<std::string> Find(const std::string& ticket_hash);
    void Remember(const std::string& ticket_hash, const std::string& player_id);
    void Forget(const std::string& ticket_hash);

  private:
    static constexpr size_t kShards = 16;
    static constexpr size_t kPerShard = 8192;
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, std::string> players;
    };
    Shard& ShardOf(const std::string& ticket_hash);
    std::array<Shard, kShards> shards_;
};

}  // namespace pebble
