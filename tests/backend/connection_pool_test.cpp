// The store's connection pool: a connection is leased to one thread at a time, and a thread gets
// back the connection it used last when that one is free.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "backend/store/connection_pool.h"

namespace pebble {
namespace {

struct FakeConn {
    std::atomic<int> holders{0};
};
using Pool = ConnectionPool<FakeConn>;

TEST(ConnectionPoolTest, EachConnectionIsLeasedToOneThreadAtATime) {
    Pool pool;
    for (int i = 0; i < 4; ++i)
        pool.Add(std::make_unique<FakeConn>());
    std::atomic<bool> shared{false};
    std::atomic<int> leases{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                Pool::Lease conn(pool);
                if (conn->holders.fetch_add(1) != 0)
                    shared = true;
                std::this_thread::yield();
                conn->holders.fetch_sub(1);
                ++leases;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(shared);
    EXPECT_EQ(leases.load(), 16 * 2000);
}

TEST(ConnectionPoolTest, AThreadGetsBackTheConnectionItUsedLastWhenItIsFree) {
    Pool pool;
    for (int i = 0; i < 3; ++i)
        pool.Add(std::make_unique<FakeConn>());
    const FakeConn* mine = nullptr;
    {
        Pool::Lease conn(pool);
        mine = &*conn;
    }
    // Meanwhile another thread uses two, ours among them (the one given back last), and gives back
    // the other one last.
    const FakeConn* released_last = nullptr;
    std::thread([&] {
        auto first = pool.Acquire();
        auto second = pool.Acquire();
        released_last = second.get();
        pool.Release(std::move(first));
        pool.Release(std::move(second));
    }).join();
    ASSERT_NE(released_last, mine);
    Pool::Lease again(pool);
    EXPECT_EQ(&*again, mine);
}

}  // namespace
}  // namespace pebble
