#pragma once
// A fixed set of open store connections shared by the request threads: a thread takes one
// (waiting while all are in use) and gives it back when its transaction is over.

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
        auto c = std::move(idle_.back());
        idle_.pop_back();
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
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<Conn>> idle_;
};

}  // namespace pebble
