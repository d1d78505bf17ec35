#include "bench/load/fault_runner.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace pebble::load {

FaultRunner::FaultRunner(Cluster& cluster, double every_s, uint64_t seed, std::string command)
    : cluster_(cluster), every_s_(every_s), seed_(seed), command_(std::move(command)) {}

FaultRunner::~FaultRunner() {
    Stop();
}

void FaultRunner::Start() {
    if (every_s_ <= 0)
        return;
    thread_ = std::thread([this] {
        std::mt19937_64 rng(seed_ ^ 0x9e3779b97f4a7c15ULL);
        // Kill at a random point of each period, not on a beat the load could fall into step with.
        // A command keeps the beat, so that each fault has the whole period to recover.
        std::uniform_real_distribution<double> jitter(0.5, 1.5);
        std::unique_lock lock(mu_);
        while (!stop_) {
            const auto wait =
                std::chrono::duration<double>(every_s_ * (command_.empty() ? jitter(rng) : 1.0));
            if (cv_.wait_for(lock, wait, [this] { return stop_; }))
                break;
            lock.unlock();
            if (command_.empty()) {
                const int victim = static_cast<int>(rng() % static_cast<uint64_t>(cluster_.size()));
                cluster_.Kill(victim);
                times_.push_back(std::chrono::steady_clock::now());
                ++kills_;
                cluster_.Restart(victim);
            } else if (std::system(command_.c_str()) == 0) {
                times_.push_back(std::chrono::steady_clock::now());
                ++kills_;
            } else {
                std::fprintf(stderr, "load: the fault command failed: %s\n", command_.c_str());
            }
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
