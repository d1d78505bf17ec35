/*
 * Loads a recorded run from the source tree, changes it as a test needs and returns it as Base64
 * text. Each variant decodes a fresh copy, alters its frames if asked, then stamps the run id and
 * seed before encoding, so the altered log is still well formed.
 */
#include "run_logs.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "content/RunLog.h"
#include "platform/Base64.h"

namespace pebble::test {
namespace {

content::RunLog Stored(int level) {
    // A two-digit level gives 31 characters, which with the terminator fill the buffer exactly.
    char name[32];
    std::snprintf(name, sizeof name, "/tests/data/replays/level%02d.plr", level);
    std::ifstream in(std::string(PEBBLE_SOURCE_DIR) + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string error;
    auto log = content::DecodeRunLog(bytes.str(), &error);
    if (!log)
        throw std::runtime_error("stored run log of level " + std::to_string(level) + ": " + error);
    return *log;
}

std::string Readdressed(content::RunLog log, const std::string& run_id, uint32_t seed) {
    log.runId = run_id;
    log.seed = seed;
    return ToBase64(content::EncodeRunLog(log));
}

}  // namespace

std::string ToBase64(const std::string& bytes) {
    return platform::Base64Encode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Invalid Base64 gives an empty string, the same result as encoded empty input.
std::string FromBase64Text(const std::string& text) {
    auto bytes = platform::Base64Decode(text);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::string WonRunLog(int level, const std::string& run_id, uint32_t seed) {
    return Readdressed(Stored(level), run_id, seed);
}

std::string IdleRunLog(int level, const std::string& run_id, uint32_t seed) {
    content::RunLog log = Stored(level);
    // Frames 0 to 49 keep their input; a log of 50 frames or fewer stays unchanged.
    for (std::size_t i = 50; i < log.frames.size(); ++i) {
        log.frames[i].x = 0;
        log.frames[i].y = 0;
    }
    return Readdressed(log, run_id, seed);
}

std::string HalfRunLog(int level, const std::string& run_id, uint32_t seed) {
    content::RunLog log = Stored(level);
    // Rounds down: 101 frames leave 50.
    log.frames.resize(log.frames.size() / 2);
    return Readdressed(log, run_id, seed);
}

uint32_t StoredSeed(int level) {
    return Stored(level).seed;
}

}  // namespace pebble::test
