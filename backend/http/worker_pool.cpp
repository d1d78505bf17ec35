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
        queue_.emplace_back(std::move(job), Clock::now());
    }
    cv_.notify_one();
}

size_t WorkerPool::busy() const {
    std::lock_guard lock(m_);
    return queue_.size() + running_;
}

void WorkerPool::Work() {
    std::unique_lock lock(m_);
    for (;;) {
        cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;  // stopping, and nothing left to run
        auto [job, queued] = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        lock.unlock();
        job(queued);
        job = nullptr;  // whatever it holds goes before the count drops
        lock.lock();
        --running_;
    }
}

}  // namespace pebble
