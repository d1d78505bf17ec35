#pragma once
// The threads that handle requests, so that the event loops only read and write sockets: a handler
// may wait on the store or on a payout service for as long as it must while every connection of
// its loop goes on being served. Jobs run in the order they were queued.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pebble {

class WorkerPool {
  public:
    using Clock = std::chrono::steady_clock;
    // A job learns when it was queued, so that one that waited too long can say so instead of running.
    using Job = std::function<void(Clock::time_point queued)>;

    explicit WorkerPool(int threads);
    ~WorkerPool();  // runs what is queued, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Submit(Job job);
    // Jobs queued or running.
    size_t busy() const;

  private:
    void Work();

    mutable std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::pair<Job, Clock::time_point>> queue_;
    size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace pebble
