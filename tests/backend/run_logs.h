#pragma once
// Stored run logs of the shipped levels (tests/data/replays), re-addressed to a run of the test's
// own, and changed the ways a cheat would change them. Apart from the other test files: the level
// rules' headers bring the game engine's assert macro.
#include <cstdint>
#include <string>

namespace pebble::test {

// The stored won run of `level`, carrying `run_id` and `seed` (the seed takes no part in the fight,
// so the run still wins), as Base64 for "sendRun".
std::string WonRunLog(int level, const std::string& run_id, uint32_t seed);
// The same run with the joystick never touched after the first second: the squad does not win.
std::string IdleRunLog(int level, const std::string& run_id, uint32_t seed);
// The same run with only its first half of frames.
std::string HalfRunLog(int level, const std::string& run_id, uint32_t seed);
// The stored run's own seed (its header), for offline sends.
uint32_t StoredSeed(int level);
// Base64 of raw bytes, and raw bytes of Base64.
std::string ToBase64(const std::string& bytes);
std::string FromBase64Text(const std::string& text);

}  // namespace pebble::test
