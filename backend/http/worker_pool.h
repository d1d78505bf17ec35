#pragma once
// The request handlers' slots, so that the event loops only read and write sockets: at most
// `slots` handlers run at once, each may wait on the store or on a payout service for as long as it
// must while every connection goes on being served. A handler runs either on the loop thread that
// read its request (TryEnter: a slot is free and no request is waiting for one) or, queued, on one
// of the pool's threads once a slot is free. Queued jobs run in the order they were queued.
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

    explicit WorkerPool(int slots);
    ~WorkerPool();  // runs what is queued, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Takes a slot for a handler the caller runs itself, if one is free and nothing is queued;
    // the caller gives it back with Leave.
    bool TryEnter();
    void Leave();
    // Queues a job for the pool's threads, which run it in a slot of its own.
    void Submit(Job job);

  private:
    void Work();

    const int slots_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Job> queue_;
    int busy_ = 0;  // slots taken, by callers and by the pool's threads
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace pebble
