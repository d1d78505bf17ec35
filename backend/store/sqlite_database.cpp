#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "backend/store/connection_pool.h"
#include "core/log.h"
#include "store/database.h"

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

// Reads run on a pool of connections, in parallel. Writes are handed to one writer thread that
// runs every waiting transaction body inside one SQLite transaction, each under its own savepoint,
// and commits once for the batch: one WAL append for many callers (group commit). A caller's
// answer waits for that commit, so a committed change is as durable as with a commit of its own.
class SqliteDatabase final : public Database {
  public:
    SqliteDatabase(std::string path, bool full, int pool)
        : path_(std::move(path)), full_(full), pool_size_(pool) {}

    ~SqliteDatabase() override {
        {
            std::lock_guard lock(queue_mutex_);
            stopping_ = true;
        }
        queue_cv_.notify_all();
        checkpoint_cv_.notify_all();
        if (writer_.joinable())
            writer_.join();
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
        writer_ = std::thread([this] { WriterLoop(); });
        checkpointer_ = std::thread([this] { CheckpointLoop(); });
        return Ok();
    }

    Dialect dialect() const override { return Dialect::Sqlite; }

    Status Transact(TxKind kind, const std::function<Status(Tx&)>& body) override {
        if (kind == TxKind::Write)
            return SubmitWrite(body);
        auto conn = pool_.Acquire();
        Status result = Ok();
        for (int attempt = 0;; ++attempt) {
            try {
                conn->Plain("BEGIN");
                SqliteTx tx(*conn);
                result = body(tx);
                conn->Plain(result ? "COMMIT" : "ROLLBACK");
                break;
            } catch (const StoreError& e) {
                RollbackQuietly(*conn);
                if (e.retryable() && attempt < 20) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1 + attempt));
                    continue;
                }
                Log::Err(std::string("store error: ") + e.what());
                result = Fail(ErrorCode::Unavailable, "the store is not available");
                break;
            } catch (const std::exception& e) {
                // A fault in a body must not leave the pooled connection inside a transaction.
                RollbackQuietly(*conn);
                Log::Err(std::string("transaction body failed: ") + e.what());
                result = Fail(ErrorCode::Internal, "internal error");
                break;
            }
        }
        pool_.Release(std::move(conn));
        return result;
    }

  private:
    struct WriteJob {
        const std::function<Status(Tx&)>* body;
        Status result = Ok();
        bool done = false;
    };

    static void RollbackQuietly(SqliteConn& c) {
        try {
            if (!sqlite3_get_autocommit(c.db()))
                c.Plain("ROLLBACK");
        } catch (const StoreError&) {
        }
    }

    Status SubmitWrite(const std::function<Status(Tx&)>& body) {
        PEBBLE_ASSERT(std::this_thread::get_id() != writer_.get_id(),
                      "a write transaction body must not start another write transaction");
        WriteJob job{&body};
        std::unique_lock lock(queue_mutex_);
        queue_.push_back(&job);
        queue_cv_.notify_all();
        done_cv_.wait(lock, [&] { return job.done; });
        return job.result;
    }

    void WriterLoop() {
        std::unique_lock lock(queue_mutex_);
        for (;;) {
            queue_cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty() && stopping_)
                return;
            std::vector<WriteJob*> batch;
            while (!queue_.empty() && batch.size() < 64) {
                batch.push_back(queue_.front());
                queue_.pop_front();
            }
            lock.unlock();
            RunBatch(batch);
            lock.lock();
            for (WriteJob* job : batch)
                job->done = true;
            done_cv_.notify_all();
        }
    }

    void RunBatch(const std::vector<WriteJob*>& batch) {
        SqliteConn& c = *writer_conn_;
        const Status unavailable = Fail(ErrorCode::Unavailable, "the store is not available");
        // Another process may hold the write lock; the busy timeout waits, this retries beyond it.
        for (int attempt = 0;; ++attempt) {
            try {
                c.Plain("BEGIN IMMEDIATE");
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
                c.Plain("SAVEPOINT batch_item");
                job->result = (*job->body)(tx);
                if (!job->result)
                    c.Plain("ROLLBACK TO SAVEPOINT batch_item");
                c.Plain("RELEASE SAVEPOINT batch_item");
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
            c.Plain("COMMIT");
        } catch (const StoreError& e) {
            Log::Err(std::string("store commit failed: ") + e.what());
            RollbackQuietly(c);
            for (WriteJob* job : batch)
                job->result = unavailable;
        }
    }

    // Copies the WAL back into the database file a few times a second, off the writer's path. A
    // passive checkpoint never waits for readers or the writer; a truncating one now and then
    // keeps the WAL file small.
    void CheckpointLoop() {
        std::unique_lock lock(queue_mutex_);
        int round = 0;
        while (!stopping_) {
            checkpoint_cv_.wait_for(lock, std::chrono::milliseconds(200), [&] { return stopping_; });
            lock.unlock();
            sqlite3_wal_checkpoint_v2(
                checkpoint_conn_->db(), nullptr,
                ++round % 50 == 0 ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
        lock.unlock();
        sqlite3_wal_checkpoint_v2(checkpoint_conn_->db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                  nullptr);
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
            // Checkpoints run on their own thread, not inside a commit.
            c->Plain("PRAGMA wal_autocheckpoint=0");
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
    std::condition_variable queue_cv_, done_cv_, checkpoint_cv_;
    std::deque<WriteJob*> queue_;
    bool stopping_ = false;
    std::thread writer_;
    std::thread checkpointer_;
};

}  // namespace

Result<std::unique_ptr<Database>> OpenSqlite(const std::string& path, bool full, int pool) {
    auto db = std::make_unique<SqliteDatabase>(path, full, pool);
    Status st = db->Init();
    if (!st)
        return st.error();
    return std::unique_ptr<Database>(std::move(db));
}

}  // namespace pebble
