#pragma once
// The threads that handle requests, so that the event loops only read and write sockets: a handler
// may wait on the store or on a payout service for as long as it must while every connection of
// its loop goes on being served. Jobs run in the order they were queued.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pebble {

class WorkerPool {
  public:
    using Job = std::function<void()>;

    explicit WorkerPool(int threads);
    ~WorkerPool();  // runs what is queued, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Submit(Job job);

  private:
    void Work();

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace pebble
