/*
 * Puts the SQL of "addPoint" calls on a SQLite file and returns the calls per second. Caller
 * threads read a session on their own connection, then hand a Job to the one Writer and block
 * until the batch that holds it is committed. Callers, writer thread and checkpoint thread share
 * the queue and the stop flag under one mutex, which is released while SQLite works. The schema
 * has to exist before the Writer is built, since its constructor prepares statements against the
 * tables.
 */
#include "bench/backend/sqlite_peer.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "backend/core/crypto.h"
#include "backend/store/database.h"

namespace pebble::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The statements the server issues for one "addPoint" call on SQLite (api: the session read;
// functions/rules.cpp and model/ledger.cpp: the allowance, the balance, the ledger row), and the
// savepoint its writer puts around each caller's part of a batch.
constexpr const char* kSessionRead = "SELECT player_id, expires_at FROM sessions WHERE ticket_hash = ?";
// The limits are compared as "limit minus increment", so a limit of the int64 maximum does not
// overflow. A refused update returns no row, which Stmt::Run reports as -1. The WHERE guards just
// the conflict path: a day's first row goes in unchecked.
constexpr const char* kBookUse =
    "INSERT INTO daily_usage (player_id, rule, day, uses, total) VALUES (?, ?, ?, ?, ?) "
    "ON CONFLICT (player_id, rule, day) DO UPDATE SET uses = daily_usage.uses + excluded.uses, "
    "total = daily_usage.total + excluded.total "
    "WHERE daily_usage.uses <= ? - excluded.uses AND daily_usage.total <= ? - excluded.total RETURNING uses";
// The delta is bound twice, as parameters 1 and 4, and both must hold the same value. A change
// that would take the balance below 0 matches no row.
constexpr const char* kChangeBalance =
    "UPDATE balances SET amount = amount + ? WHERE player_id = ? AND currency = ? AND amount + ? >= 0 "
    "RETURNING amount";
constexpr const char* kLedgerRow =
    "INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at, request_id) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";

// Accepts the three non-error codes, so it fits exec, prepare and step alike. sqlite3_errmsg
// describes the connection's latest call, so check before using the connection again.
void Check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string("sqlite peer: ") + sqlite3_errmsg(db));
}

// Without SQLITE_OPEN_CREATE the file must already exist. NOMUTEX means a connection may not be
// used by two threads at once.
sqlite3* Open(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        throw std::runtime_error("sqlite peer: cannot open " + path);
    sqlite3_busy_timeout(db, 5000);
    // The server's settings for each of its connections.
    Check(db, sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16000; "
                           "PRAGMA wal_autocheckpoint=0; PRAGMA journal_size_limit=67108864",
                           nullptr, nullptr, nullptr));
    return db;
}

struct Stmt {
    sqlite3* db;
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* d, const char* sql) : db(d) { Check(db, sqlite3_prepare_v2(db, sql, -1, &s, nullptr)); }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    // SQLITE_TRANSIENT has SQLite copy the bytes, so a temporary such as PlayerId(i) may be
    // passed. Indexes start at 1.
    void Text(int i, const std::string& v) {
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void Int(int i, int64_t v) { sqlite3_bind_int64(s, i, v); }
    // Steps to the end; the first row's first column, or -1 without a row.
    int64_t Run() {
        int64_t first = -1;
        for (;;) {
            const int rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) {
                // -1 doubles as "nothing read yet"; the one result used, the balance, is kept at 0
                // or more by its statement.
                if (first < 0)
                    first = sqlite3_column_int64(s, 0);
                continue;
            }
            Check(db, rc);
            break;
        }
        // The reset readies the statement for its next run and ends the read it held open; it
        // keeps bound values, hence the separate clearing.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return first;
    }
};

// Lives on the caller's stack while the queue points to it, which holds because Submit returns
// only once `done` is set. `done` is guarded by the writer's mutex.
struct Job {
    int player;
    bool done = false;
};

// Derived from the index alone, so the seeding and the writer arrive at the same ids without
// sharing them.
std::string PlayerId(int i) {
    return Sha256Hex("peer-player-" + std::to_string(i)).substr(0, 32);
}
std::string TicketHash(int i) {
    return Sha256Hex("peer-ticket-" + std::to_string(i));
}

// The writer: the server's batching (up to 64 callers a commit; under load it waits up to 0.3 ms
// for half as many callers as the last batch had) and its savepoint per caller.
class Writer {
  public:
    explicit Writer(const std::string& path)
        : db_(Open(path)),
          begin_(db_, "BEGIN IMMEDIATE"),
          commit_(db_, "COMMIT"),
          savepoint_(db_, "SAVEPOINT batch_item"),
          release_(db_, "RELEASE SAVEPOINT batch_item"),
          book_(db_, kBookUse),
          change_(db_, kChangeBalance),
          ledger_(db_, kLedgerRow) {
        sqlite3_wal_hook(
            db_,
            [](void* self, sqlite3*, const char*, int frames) {
                static_cast<Writer*>(self)->frames_ = frames;
                return SQLITE_OK;
            },
            this);
        for (int i = 0; i < 256; ++i)
            players_.push_back(PlayerId(i));
        thread_ = std::thread([this] { Loop(); });
        checkpointer_ = std::thread([this, path] { Checkpoints(path); });
    }
    ~Writer() {
        {
            std::lock_guard lock(mu_);
            // Set under the mutex so that no thread can test its wait condition, miss the
            // notification and sleep on.
            stop_ = true;
        }
        queue_cv_.notify_all();
        thread_.join();
        checkpointer_.join();
        sqlite3_close(db_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void Submit(Job& job) {
        std::unique_lock lock(mu_);
        queue_.push_back(&job);
        // The checkpoint thread waits on the same condition variable, so waking just one thread
        // could miss the writer.
        queue_cv_.notify_all();
        done_cv_.wait(lock, [&] { return job.done; });
    }

  private:
    void Loop() {
        std::unique_lock lock(mu_);
        size_t last = 0;
        for (;;) {
            queue_cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            // Stops only on an empty queue, so jobs already submitted are still committed and
            // their callers released.
            if (stop_ && queue_.empty())
                return;
            // After a batch of 20 with 3 jobs queued, this waits until 10 are there or 300
            // microseconds pass. Batches under 8 skip it, so a few callers pay no delay.
            if (last >= 8 && queue_.size() < last / 2)
                queue_cv_.wait_for(lock, std::chrono::microseconds(300),
                                   [&] { return stop_ || queue_.size() >= last / 2; });
            std::vector<Job*> batch;
            while (!queue_.empty() && batch.size() < 64) {
                batch.push_back(queue_.front());
                queue_.pop_front();
            }
            last = batch.size();
            // Callers can queue jobs during the commit, and these form the next batch.
            lock.unlock();
            RunBatch(batch);
            // The jobs are marked done after this, so a restart's time counts in their callers'
            // wait.
            if (frames_ > 4096) {
                // As the server: a short restart that waits at most 5 ms for readers of old frames.
                sqlite3_busy_timeout(db_, 5);
                sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
                sqlite3_busy_timeout(db_, 5000);
            }
            lock.lock();
            // Once the lock is released, a finished job may vanish with its caller's stack frame,
            // so these pointers must not be used later.
            for (Job* j : batch)
                j->done = true;
            done_cv_.notify_all();
        }
    }

    void RunBatch(const std::vector<Job*>& batch) {
        constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();
        const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        // IMMEDIATE takes the write lock here, so any waiting happens before the batch's first
        // statement rather than halfway through it.
        begin_.Run();
        for (Job* j : batch) {
            const std::string& player = players_[static_cast<size_t>(j->player)];
            savepoint_.Run();
            book_.Text(1, player);
            book_.Text(2, "addPoint");
            // Whole days since the epoch: 1,700,000,000,000 ms gives day 19675.
            book_.Int(3, now / 86'400'000);
            book_.Int(4, 1);
            book_.Int(5, 1);
            book_.Int(6, kNoLimit);
            book_.Int(7, 1'000'000'000'000);
            book_.Run();
            change_.Int(1, 1);
            change_.Text(2, player);
            change_.Text(3, "PT");
            change_.Int(4, 1);
            // The ledger row records the balance after the change, so the update has to run first.
            const int64_t balance = change_.Run();
            ledger_.Text(1, player);
            ledger_.Text(2, "PT");
            ledger_.Int(3, 1);
            ledger_.Int(4, balance);
            ledger_.Text(5, "addPoint");
            ledger_.Int(6, now);
            ledger_.Text(7, "peer-request-0123456789abcdef");
            ledger_.Run();
            // Inside BEGIN, a release merely folds the changes into the outer transaction; they
            // become permanent at the COMMIT.
            release_.Run();
        }
        commit_.Run();
    }

    // As the server's checkpoint thread: passive checkpoints, never inside a commit.
    void Checkpoints(const std::string& path) {
        sqlite3* db = Open(path);
        sqlite3_busy_timeout(db, 5);
        std::unique_lock lock(mu_);
        while (!stop_) {
            // The condition tests `stop_` alone, so notifications from Submit do not cut the 10 ms
            // pause short.
            queue_cv_.wait_for(lock, std::chrono::milliseconds(10), [&] { return stop_; });
            lock.unlock();
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
        lock.unlock();
        sqlite3_close(db);
    }

    // Members are initialized in declaration order, so the connection must stay ahead of the
    // statements prepared on it. The threads start in the constructor's body, when everything they
    // use exists.
    sqlite3* db_;
    Stmt begin_, commit_, savepoint_, release_, book_, change_, ledger_;
    std::vector<std::string> players_;
    std::atomic<int> frames_{0};
    std::mutex mu_;
    std::condition_variable queue_cv_, done_cv_;
    std::deque<Job*> queue_;
    bool stop_ = false;
    std::thread thread_, checkpointer_;
};

}  // namespace

double SqliteAddPointPeer(const std::string& path, int clients, double seconds) {
    {
        auto store = OpenDatabase("sqlite:" + path, false, 1);
        if (!store || !Migrate(**store))
            return 0;
    }
    {
        sqlite3* db = Open(path);
        // One transaction for all 512 rows, instead of a commit for each.
        Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
        Stmt balance(db, "INSERT INTO balances (player_id, currency, amount) VALUES (?, 'PT', 0)");
        Stmt session(db, "INSERT INTO sessions (ticket_hash, player_id, expires_at) VALUES (?, ?, ?)");
        for (int i = 0; i < 256; ++i) {
            balance.Text(1, PlayerId(i));
            balance.Run();
            session.Text(1, TicketHash(i));
            session.Text(2, PlayerId(i));
            session.Int(3, std::numeric_limits<int64_t>::max());
            session.Run();
        }
        Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
        sqlite3_close(db);
    }
    std::atomic<int64_t> calls{0};
    // Declared before the caller threads, which are joined below, so it outlives their last
    // Submit.
    Writer writer(path);
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            // The server reads from a pool of connections; here each caller has its own, which is
            // never slower.
            sqlite3* db = Open(path);
            {
                // The inner scope finalizes the statement before sqlite3_close, which refuses a
                // connection that still has one.
                Stmt read(db, kSessionRead);
                const std::string ticket = TicketHash(t % 256);
                // A call begun before the deadline is finished and counted; the rate divides by
                // the time until the last thread has ended, so the overrun is included.
                while (Clock::now() < deadline) {
                    read.Text(1, ticket);
                    read.Run();
                    Job job{t % 256};
                    writer.Submit(job);
                    ++calls;
                }
            }
            sqlite3_close(db);
        });
    }
    for (auto& th : threads)
        th.join();
    return static_cast<double>(calls.load()) / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace pebble::bench
