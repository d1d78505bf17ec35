#pragma once
// A stored won run log (tests/data/replays), sent by the load's players as their own runs: the same
// inputs under each run's id and seed, which still win (the seed takes no part in the fight).
// Apart from the driver: the level rules' headers bring the game engine's assert macro.
#include <cstdint>
#include <string>

namespace pebble::load {

class StoredRun {
  public:
    // Reads the log file; false with *error when it is missing or not a run log.
    bool Load(const std::string& path, std::string* error);
    bool loaded() const { return !bytes_.empty(); }
    int level() const { return level_; }
    // The log carrying `run_id` and `seed`, as Base64 for "sendRun".
    std::string For(const std::string& run_id, uint32_t seed) const;

  private:
    std::string bytes_;
    int level_ = 0;
};

}  // namespace pebble::load
