#include "backend/http/worker_pool.h"

namespace pebble {

WorkerPool::WorkerPool(int slots) : slots_(slots) {
    threads_.reserve(static_cast<size_t>(slots));
    for (int i = 0; i < slots; ++i)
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

bool WorkerPool::TryEnter() {
    std::lock_guard lock(m_);
    if (!queue_.empty() || busy_ >= slots_)
        return false;
    ++busy_;
    return true;
}

void WorkerPool::Leave() {
    bool wake = false;
    {
        std::lock_guard lock(m_);
        --busy_;
        wake = !queue_.empty();
    }
    if (wake)
        cv_.notify_one();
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
        cv_.wait(lock, [&] { return (stopping_ && queue_.empty()) || (!queue_.empty() && busy_ < slots_); });
        if (queue_.empty())
            return;  // stopping, and nothing left to run
        Job job = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        lock.unlock();
        job();
        job = nullptr;  // what it holds (a connection) goes before the lock is taken again
        lock.lock();
        --busy_;
        // A job that waited for this slot is taken by this thread on the next round; another waiting
        // thread is woken only if more are queued than this one can take.
        if (queue_.size() > 1)
            cv_.notify_one();
    }
}

}  // namespace pebble
