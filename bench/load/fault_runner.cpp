#include "bench/load/fault_runner.h"

#include <chrono>
#include <random>

namespace pebble::load {

FaultRunner::FaultRunner(Cluster& cluster, double every_s, uint64_t seed)
    : cluster_(cluster), every_s_(every_s), seed_(seed) {}

FaultRunner::~FaultRunner() {
    Stop();
}

void FaultRunner::Start() {
    if (every_s_ <= 0)
        return;
    thread_ = std::thread([this] {
        std::mt19937_64 rng(seed_ ^ 0x9e3779b97f4a7c15ULL);
        // Kill at a random point of each period, not on a beat the load could fall into step with.
        std::uniform_real_distribution<double> jitter(0.5, 1.5);
        std::unique_lock lock(mu_);
        while (!stop_) {
            const auto wait = std::chrono::duration<double>(every_s_ * jitter(rng));
            if (cv_.wait_for(lock, wait, [this] { return stop_; }))
                break;
            const int victim = static_cast<int>(rng() % static_cast<uint64_t>(cluster_.size()));
            lock.unlock();
            cluster_.Kill(victim);
            ++kills_;
            cluster_.Restart(victim);
            lock.lock();
        }
    });
}

void FaultRunner::Stop() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

}  // namespace pebble::load
