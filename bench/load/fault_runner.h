#pragma once
// Kills a random server process of a cluster with SIGKILL every few seconds and starts it again,
// from a thread of its own, until stopped.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bench/load/cluster.h"

namespace pebble::load {

class FaultRunner {
  public:
    // every_s 0: never kills.
    FaultRunner(Cluster& cluster, double every_s, uint64_t seed);
    ~FaultRunner();
    void Start();
    void Stop();
    int kills() const { return kills_.load(); }

  private:
    Cluster& cluster_;
    double every_s_;
    uint64_t seed_;
    std::atomic<int> kills_{0};
    std::mutex mu_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace pebble::load
