#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "backend/core/log.h"
#include "backend/store/connection_pool.h"
#include "backend/store/database.h"
#include "backend/store/open_stores.h"
#include "backend/store/transaction_runner.h"

namespace pebble {
namespace {

class SqliteConn {
  public:
    explicit SqliteConn(sqlite3* db) : db_(db) {}
    ~SqliteConn() {
        for (auto& [sql, stmt] : cache_)
            sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }
    sqlite3* db() { return db_; }
    sqlite3_stmt* Prepare(std::string_view sql) {
        auto it = cache_.find(std::string(sql));
        if (it != cache_.end())
            return it->second;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            throw StoreError(std::string("prepare failed: ") + sqlite3_errmsg(db_), false);
        }
        cache_.emplace(std::string(sql), stmt);
        return stmt;
    }
    // A statement without parameters or rows (BEGIN, SAVEPOINT, COMMIT...), prepared once.
    void Step(std::string_view sql) {
        sqlite3_stmt* stmt = Prepare(sql);
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            const int primary = rc & 0xff;
            throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_),
                             primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
        }
    }
    void Plain(const char* sql) {
        char* err = nullptr;
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            std::string msg = err ? err : "unknown";
            sqlite3_free(err);
            throw StoreError(msg, rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
        }
    }

  private:
    sqlite3* db_;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

class SqliteTx final : public Tx {
  public:
    explicit SqliteTx(SqliteConn& c) : c_(c) {}
    Dialect dialect() const override { return Dialect::Sqlite; }
    QueryResult Exec(std::string_view sql, const std::vector<Value>& params) override {
        sqlite3_stmt* stmt = c_.Prepare(sql);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        for (size_t i = 0; i < params.size(); ++i) {
            const int idx = static_cast<int>(i + 1);
            const Value& p = params[i];
            if (const auto* n = std::get_if<int64_t>(&p)) {
                sqlite3_bind_int64(stmt, idx, *n);
            } else if (const auto* s = std::get_if<std::string>(&p)) {
                sqlite3_bind_text(stmt, idx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(stmt, idx);
            }
        }
        QueryResult out;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                Row row;
                const int n = sqlite3_column_count(stmt);
                row.cols.reserve(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) {
                    switch (sqlite3_column_type(stmt, i)) {
                        case SQLITE_INTEGER:
                            row.cols.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt, i)));
                            break;
                        case SQLITE_NULL:
                            row.cols.emplace_back(nullptr);
                            break;
                        default: {
                            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                            row.cols.emplace_back(
                                std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
                        }
                    }
                }
                out.rows.push_back(std::move(row));
                continue;
            }
            if (rc == SQLITE_DONE)
                break;
            const std::string msg = sqlite3_errmsg(c_.db());
            sqlite3_reset(stmt);
            const int primary = rc & 0xff;
            throw StoreError("sqlite: " + msg, primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
        }
        out.changes = sqlite3_changes64(c_.db());
        sqlite3_reset(stmt);
        return out;
    }

  private:
    SqliteConn& c_;
};

// Reads run on a pool of connections, in parallel. Writes are group-committed on one writer
// connection: every waiting transaction body runs inside one SQLite transaction, each under its own
// savepoint, and the batch commits once: one WAL append for many callers. A caller's answer waits
// for that commit, so a committed change is as durable as with a commit of its own.
//
// There is no writer thread: the first caller to find no batch under way leads, runs the batch on
// the writer connection and commits it, then wakes each caller of the batch (its own result is
// ready) and hands the lead to the first caller still waiting, if any. Every caller is woken once,
// by the batch that carried its write or to lead the next one; a thread of its own for the writer
// would cost one more wake per batch, and a shared wake of all waiters one per waiter.
//
// The WAL is kept small without stopping the writer for long:
// - a checkpoint thread copies the WAL into the database file with passive checkpoints, which
//   never wait for the writer or for readers, as soon as there is something to copy;
// - once the WAL holds more than kRestartFrames, the writer itself, between two batches, runs a
//   restart checkpoint: the passive ones have copied nearly everything, so it copies the little
//   that is left, waits at most kRestartWaitMs for readers of old frames, and the next batch
//   writes the WAL from its start again (a restart that found readers is tried again after
//   kRestartBackoff, so that a slow reader does not slow down batch after batch);
//   journal_size_limit cuts a WAL file that grew beyond kWalLimitBytes back when it restarts;
// - after a second without writes the checkpoint thread truncates the WAL to nothing.
// Without the writer's restarts the WAL would never restart under steady load: readers always
// hold a snapshot of its recent frames, so no passive checkpoint ever finds it fully copied.
class SqliteDatabase final : public Database {
  public:
    SqliteDatabase(std::string path, bool full, int pool)
        : path_(std::move(path)), full_(full), pool_size_(pool) {}

    ~SqliteDatabase() override {
        {
            std::lock_guard lock(queue_mutex_);
            stopping_ = true;
        }
        checkpoint_cv_.notify_all();
        if (checkpointer_.joinable())
            checkpointer_.join();
    }

    Status Init() {
        for (int i = 0; i < pool_size_; ++i) {
            auto c = OpenConn();
            if (!c)
                return Fail(ErrorCode::Unavailable, "cannot open sqlite database " + path_);
            pool_.Add(std::move(c));
        }
        writer_conn_ = OpenConn();
        checkpoint_conn_ = OpenConn();
        if (!writer_conn_ || !checkpoint_conn_)
            return Fail(ErrorCode::Unavailable, "cannot open sqlite database " + path_);
        // Called after each commit of the writer with the number of frames now in the WAL.
        sqlite3_wal_hook(
            writer_conn_->db(),
            [](void* self, sqlite3*, const char*, int frames) {
                auto* db = static_cast<SqliteDatabase*>(self);
                db->wal_frames_ = frames;
                db->last_write_ = std::chrono::steady_clock::now().time_since_epoch().count();
                return SQLITE_OK;
            },
            this);
        checkpointer_ = std::thread([this] { CheckpointLoop(); });
        return Ok();
    }

    Dialect dialect() const override { return Dialect::Sqlite; }

    double WritesPerCommit() override {
        std::lock_guard lock(queue_mutex_);
        return batches_ == 0 ? 0.0 : static_cast<double>(writes_) / static_cast<double>(batches_);
    }

    Status Transact(TxKind kind, const std::function<Status(Tx&)>& body) override {
        if (kind == TxKind::Write)
            return SubmitWrite(body);
        const bool own_tx = kind != TxKind::Statement;
        return RetryAttempts([&]() -> Status {
            ConnectionPool<SqliteConn>::Lease conn(pool_);
            SqliteTx tx(*conn);
            const TxSteps steps{
                [&] {
                    if (own_tx)
                        conn->Step("BEGIN");
                },
                [&](bool commit) {
                    if (own_tx)
                        conn->Step(commit ? "COMMIT" : "ROLLBACK");
                },
                [&] { RollbackQuietly(*conn); },
            };
            return RunAttempt(steps, body, tx);
        });
    }

  private:
    static constexpr int kRestartFrames = 4096;  // about 16 MB of 4 KiB pages
    static constexpr int kRestartWaitMs = 5;
    static constexpr auto kRestartBackoff = std::chrono::milliseconds(25);
    static constexpr int64_t kWalLimitBytes = 64LL * 1024 * 1024;
    static constexpr size_t kBatchMax = 64;

    // A caller's write: waiting, done (its result set), or told to lead the next batch.
    struct WriteJob {
        enum : int { kWaiting, kDone, kLead };
        const std::function<Status(Tx&)>* body;
        Status result = Ok();
        std::atomic<int> state{kWaiting};
    };

    static void RollbackQuietly(SqliteConn& c) {
        try {
            if (!sqlite3_get_autocommit(c.db()))
                c.Plain("ROLLBACK");
        } catch (const StoreError&) {
        }
    }

    Status SubmitWrite(const std::function<Status(Tx&)>& body) {
        WriteBodyScope::AssertOutside();
        WriteJob job{&body};
        std::unique_lock lock(queue_mutex_);
        queue_.push_back(&job);
        if (leading_) {
            if (leader_gathering_)
                queue_cv_.notify_one();
            lock.unlock();
            job.state.wait(WriteJob::kWaiting, std::memory_order_acquire);
            if (job.state.load(std::memory_order_acquire) == WriteJob::kDone)
                return job.result;
            lock.lock();  // handed the lead: this job is the first in the queue
        } else {
            leading_ = true;  // no batch under way, so the queue held nothing but this job
        }
        LeadBatch(lock);
        return job.result;
    }

    // With queue_mutex_ held and the lead taken; the first job of the queue is the leader's own.
    // Runs one batch, wakes its other callers, and hands the lead on or gives it up (and with it,
    // perhaps, the lock).
    void LeadBatch(std::unique_lock<std::mutex>& lock) {
        BACKEND_ASSERT(leading_ && !queue_.empty(), "a batch is led with the leader's job queued");
        // Under load the callers of the last batch are about to send their next write; waiting a
        // moment for half of them makes this commit carry many writes instead of a few. A lone
        // caller never waits.
        if (last_batch_ >= 8 && queue_.size() < last_batch_ / 2) {
            leader_gathering_ = true;
            queue_cv_.wait_for(lock, std::chrono::microseconds(300),
                               [&] { return queue_.size() >= last_batch_ / 2; });
            leader_gathering_ = false;
        }
        std::vector<WriteJob*> batch;
        while (!queue_.empty() && batch.size() < kBatchMax) {
            batch.push_back(queue_.front());
            queue_.pop_front();
        }
        last_batch_ = batch.size();
        lock.unlock();
        RunBatch(batch);
        // The first job is the leader's own: its result is read on return, without a wake. A woken
        // caller may return (and its job go) before notify_one returns: a futex wake touches no
        // memory of the job, and a waiter re-checks its state after any wake.
        for (size_t i = 1; i < batch.size(); ++i) {
            batch[i]->state.store(WriteJob::kDone, std::memory_order_release);
            batch[i]->state.notify_one();
        }
        if (wal_frames_ > kRestartFrames)
            RestartWal();
        lock.lock();
        batches_ += 1;
        writes_ += static_cast<int64_t>(batch.size());
        if (queue_.empty()) {
            leading_ = false;
            return;
        }
        // The first waiting caller leads next; it stays queued, so it goes on until it has led.
        WriteJob* next = queue_.front();
        lock.unlock();
        next->state.store(WriteJob::kLead, std::memory_order_release);
        next->state.notify_one();
    }

    // Between batches, by the leader on the writer's connection: nothing of ours is writing meanwhile.
    void RestartWal() {
        const auto now = std::chrono::steady_clock::now();
        if (now < next_restart_)
            return;  // the last attempt found readers of old frames; let them finish first
        std::unique_lock ckpt(checkpoint_mutex_, std::try_to_lock);
        if (!ckpt.owns_lock())
            return;  // a passive checkpoint is copying right now; after the next batch
        sqlite3* db = writer_conn_->db();
        sqlite3_busy_timeout(db, kRestartWaitMs);
        int log = 0, copied = 0;
        const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, &log, &copied);
        sqlite3_busy_timeout(db, 5000);
        if (rc == SQLITE_OK && log == copied)
            wal_frames_ = 0;
        else
            next_restart_ = now + kRestartBackoff;
    }

    void RunBatch(const std::vector<WriteJob*>& batch) {
        SqliteConn& c = *writer_conn_;
        const Status unavailable = Fail(ErrorCode::Unavailable, "the store is not available");
        // Another process may hold the write lock; the busy timeout waits, this retries beyond it.
        for (int attempt = 0;; ++attempt) {
            try {
                c.Step("BEGIN IMMEDIATE");
                break;
            } catch (const StoreError& e) {
                if (!e.retryable() || attempt >= 5) {
                    Log::Err(std::string("store error: ") + e.what());
                    for (WriteJob* job : batch)
                        job->result = unavailable;
                    return;
                }
            }
        }
        SqliteTx tx(c);
        for (WriteJob* job : batch) {
            try {
                c.Step("SAVEPOINT batch_item");
                const WriteBodyScope writing;
                job->result = (*job->body)(tx);
                if (!job->result)
                    c.Step("ROLLBACK TO SAVEPOINT batch_item");
                c.Step("RELEASE SAVEPOINT batch_item");
            } catch (const std::exception& e) {
                // A store error, or a fault in the body: only this job's writes are undone.
                Log::Err(std::string("write transaction failed: ") + e.what());
                job->result = dynamic_cast<const StoreError*>(&e)
                                  ? unavailable
                                  : Status(Fail(ErrorCode::Internal, "internal error"));
                try {
                    c.Plain("ROLLBACK TO SAVEPOINT batch_item");
                    c.Plain("RELEASE SAVEPOINT batch_item");
                } catch (const StoreError&) {
                }
            }
            if (sqlite3_get_autocommit(c.db())) {
                // SQLite gave up the whole transaction (disk full, I/O error): nothing of the batch stays.
                for (WriteJob* j : batch)
                    j->result = unavailable;
                return;
            }
        }
        try {
            c.Step("COMMIT");
        } catch (const StoreError& e) {
            Log::Err(std::string("store commit failed: ") + e.what());
            RollbackQuietly(c);
            for (WriteJob* job : batch)
                job->result = unavailable;
        }
    }

    // Passive checkpoints whenever the writer has added frames, so that little is left for the
    // writer's restart; a truncation once writes have stopped for a second.
    void CheckpointLoop() {
        sqlite3* db = checkpoint_conn_->db();
        sqlite3_busy_timeout(db, kRestartWaitMs);
        std::unique_lock lock(queue_mutex_);
        int64_t checked_write = -1;
        bool truncated = true;
        while (!stopping_) {
            checkpoint_cv_.wait_for(lock, std::chrono::milliseconds(10), [&] { return stopping_; });
            const int64_t write = last_write_;
            lock.unlock();
            const auto idle = std::chrono::steady_clock::now().time_since_epoch() -
                              std::chrono::steady_clock::duration(write);
            if (write != checked_write) {
                std::lock_guard ckpt(checkpoint_mutex_);
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
                checked_write = write;
                truncated = false;
            } else if (!truncated && idle > std::chrono::seconds(1)) {
                std::lock_guard ckpt(checkpoint_mutex_);
                int log = -1, copied = -1;
                truncated = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log,
                                                      &copied) == SQLITE_OK;
            }
            lock.lock();
        }
        lock.unlock();
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

    std::unique_ptr<SqliteConn> OpenConn() {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path_.c_str(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            if (db)
                sqlite3_close(db);
            return nullptr;
        }
        auto c = std::make_unique<SqliteConn>(db);
        sqlite3_busy_timeout(db, 5000);
        try {
            c->Plain("PRAGMA journal_mode=WAL");
            c->Plain(full_ ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
            c->Plain("PRAGMA foreign_keys=ON");
            c->Plain("PRAGMA cache_size=-16000");
            // Checkpoints run on their own thread and between batches, never inside a commit.
            c->Plain("PRAGMA wal_autocheckpoint=0");
            c->Plain(("PRAGMA journal_size_limit=" + std::to_string(kWalLimitBytes)).c_str());
        } catch (const StoreError& e) {
            Log::Err(std::string("sqlite setup: ") + e.what());
            return nullptr;
        }
        return c;
    }

    std::string path_;
    bool full_;
    int pool_size_;
    ConnectionPool<SqliteConn> pool_;
    std::unique_ptr<SqliteConn> writer_conn_;
    std::unique_ptr<SqliteConn> checkpoint_conn_;
    std::mutex queue_mutex_;
    std::condition_variable queue_cv_, checkpoint_cv_;
    std::deque<WriteJob*> queue_;
    bool leading_ = false;           // a batch is under way or about to be; under queue_mutex_
    bool leader_gathering_ = false;  // the leader waits for more writes; under queue_mutex_
    size_t last_batch_ = 0;          // under queue_mutex_
    bool stopping_ = false;
    std::thread checkpointer_;
    std::mutex checkpoint_mutex_;  // one checkpoint at a time: the writer's restart skips a busy one
    std::atomic<int> wal_frames_{0};
    std::chrono::steady_clock::time_point next_restart_;  // the batch's leader only
    std::atomic<int64_t> last_write_{0};                  // steady clock ticks of the last commit
    int64_t batches_ = 0, writes_ = 0;                    // under queue_mutex_
};

}  // namespace

Result<std::unique_ptr<Database>> OpenSqlite(const std::string& path, bool durability_full, int pool) {
    // SQLite keeps its memory statistics under one process-wide mutex, taken at every allocation of
    // every connection: the readers and the batch's leader would queue on it. It must be said before
    // SQLite initialises; if something in the process started SQLite earlier, it stays on.
    static std::once_flag quiet_memory;
    std::call_once(quiet_memory, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    auto db = std::make_unique<SqliteDatabase>(path, durability_full, pool);
    PEBBLE_TRY(st, db->Init());
    return std::unique_ptr<Database>(std::move(db));
}

}  // namespace pebble
