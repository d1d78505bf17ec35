#pragma once
// A fixed set of open store connections shared by the request threads: a thread takes one
// (waiting while all are in use) and gives it back when its transaction is over. A thread gets the
// connection it used last when that one is free: a client served by one thread then keeps talking
// to one database process, whose caches (and CPU) stay warm for it.

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace pebble {

template <class Conn>
class ConnectionPool {
  public:
    void Add(std::unique_ptr<Conn> c) { Release(std::move(c)); }
    std::unique_ptr<Conn> Acquire() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return !idle_.empty(); });
        // Only compared with the idle ones of this pool: a pointer of another pool never matches.
        auto it =
            std::find_if(idle_.begin(), idle_.end(), [](const auto& c) { return c.get() == last_used; });
        if (it != idle_.end())
            std::iter_swap(it, idle_.end() - 1);
        auto c = std::move(idle_.back());
        idle_.pop_back();
        last_used = c.get();
        return c;
    }
    void Release(std::unique_ptr<Conn> c) {
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(std::move(c));
        }
        cv_.notify_one();
    }

    // A connection taken from the pool for one scope, given back when the scope ends.
    class Lease {
      public:
        explicit Lease(ConnectionPool& pool) : pool_(pool), conn_(pool.Acquire()) {}
        ~Lease() { pool_.Release(std::move(conn_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Conn* operator->() const { return conn_.get(); }
        Conn& operator*() const { return *conn_; }

      private:
        ConnectionPool& pool_;
        std::unique_ptr<Conn> conn_;
    };

  private:
    static inline thread_local const Conn* last_used = nullptr;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<Conn>> idle_;
};

}  // namespace pebble
