/*
 * Turns one recorded run log into a submission for any run: Load decodes the file once to check it
 * and keeps the raw bytes, and For decodes them afresh on each call, puts in the run's id and
 * seed, and encodes the result again.
 */
#include "bench/load/stored_run.h"

#include <fstream>
#include <sstream>

#include "content/RunLog.h"
#include "platform/Base64.h"

namespace pebble::load {

bool StoredRun::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string why;
    auto log = content::DecodeRunLog(bytes.str(), &why);
    if (!in || !log) {
        *error = "stored run log " + path + ": " + (in ? why : "cannot be read");
        return false;
    }
    bytes_ = bytes.str();
    level_ = log->level;
    return true;
}

std::string StoredRun::For(const std::string& run_id, uint32_t seed) const {
    std::string error;
    // Dereferenced without a check: Load must have returned true first, having decoded these same
    // bytes.
    content::RunLog log = *content::DecodeRunLog(bytes_, &error);
    log.runId = run_id;
    log.seed = seed;
    const std::string out = content::EncodeRunLog(log);
    return platform::Base64Encode(std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
}

}  // namespace pebble::load
