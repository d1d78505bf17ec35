#include "backend/api/rate_limiter.h"

#include <algorithm>
#include <chrono>

namespace pebble {

bool RateLimiter::Allow(const std::string& key) {
    if (rate_ <= 0)
        return true;
    // Real elapsed time, not the injected clock: a frozen test clock must not starve callers.
    const int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    std::lock_guard lock(mutex_);
    if (buckets_.size() > 100000)
        buckets_.clear();  // bounded memory under address floods
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        b.tokens = std::min(burst_, b.tokens + static_cast<double>(now - b.last_us) / 1e6 * rate_);
        b.last_us = now;
    }
    if (b.tokens < 1.0)
        return false;
    b.tokens -= 1.0;
    return true;
}

}  // namespace pebble
