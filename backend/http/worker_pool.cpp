#include "backend/http/worker_pool.h"

namespace pebble {

WorkerPool::WorkerPool(int threads) {
    threads_.reserve(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(m_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void WorkerPool::Submit(Job job) {
    {
        std::lock_guard lock(m_);
        queue_.push_back(std::move(job));
    }
    cv_.notify_one();
}

void WorkerPool::Work() {
    std::unique_lock lock(m_);
    for (;;) {
        cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;  // stopping, and nothing left to run
        Job job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // what it holds (a connection) goes before the lock is taken again
        lock.lock();
    }
}

}  // namespace pebble
