#pragma once
// Faults on a schedule, from a thread of its own, until stopped: either a random server process of
// a cluster killed with SIGKILL and started again, every few seconds at a random point; or a
// command run every few seconds on the beat (e.g. one that kills the database's primary).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/load/cluster.h"

namespace pebble::load {

class FaultRunner {
  public:
    // every_s 0: never. With a command, the command is the fault and no server process is touched.
    FaultRunner(Cluster& cluster, double every_s, uint64_t seed, std::string command = {});
    ~FaultRunner();
    void Start();
    void Stop();
    int kills() const { return kills_.load(); }
    // When each fault struck (right after the kill, or after the command returned); after Stop().
    const std::vector<std::chrono::steady_clock::time_point>& times() const { return times_; }

  private:
    Cluster& cluster_;
    double every_s_;
    uint64_t seed_;
    std::string command_;
    std::atomic<int> kills_{0};
    std::vector<std::chrono::steady_clock::time_point> times_;  // fault thread only until Stop()
    std::mutex mu_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace pebble::load
