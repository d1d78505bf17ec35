#pragma once
// Token buckets per caller (session or address), kept in this process only.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pebble {

class RateLimiter {
  public:
    RateLimiter(double per_second, double burst) : rate_(per_second), burst_(burst) {}
    bool Allow(const std::string& key);

  private:
    struct Bucket {
        double tokens;
        int64_t last_us;
    };
    double rate_, burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace pebble
