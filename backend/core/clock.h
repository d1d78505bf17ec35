#pragma once
// Time source of the server; tests inject a fixed clock so periods and expiries are exact.
#include <atomic>
#include <cstdint>

namespace pebble {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual int64_t NowMs() const = 0;
    int64_t NowSeconds() const { return NowMs() / 1000; }
};

class SystemClock final : public Clock {
  public:
    int64_t NowMs() const override;
};

class FixedClock final : public Clock {
  public:
    explicit FixedClock(int64_t ms) : ms_(ms) {}
    int64_t NowMs() const override { return ms_.load(); }
    void SetMs(int64_t ms) { ms_ = ms; }
    void SetSeconds(int64_t s) { ms_ = s * 1000; }
    void AdvanceMs(int64_t ms) { ms_ += ms; }

  private:
    std::atomic<int64_t> ms_;
};

}  // namespace pebble
