#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "backend/core/log.h"
#include "backend/store/connection_pool.h"
#include "backend/store/database.h"
#include "backend/store/open_stores.h"
#include "backend/store/transaction_runner.h"

namespace pebble {
namespace {

// Column type oids of the integer types we read back as numbers.
constexpr Oid kInt8 = 20, kInt2 = 21, kInt4 = 23;

std::string Placeholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    bool in_string = false;
    for (char c : sql) {
        if (c == '\'')
            in_string = !in_string;
        if (c == '?' && !in_string) {
            out += '$';
            out += std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

bool RetryableState(const char* state) {
    if (!state)
        return false;
    // serialization failure, deadlock, unique violation from a concurrent insert
    return std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0 ||
           std::strcmp(state, "23505") == 0;
}

// The server's reason for a failed call: the result's message, or the connection's when there is
// no result (a broken connection), without the trailing newline.
std::string PgMessage(PGconn* c, const PGresult* r) {
    std::string msg = r ? PQresultErrorMessage(r) : "";
    if (msg.empty())
        msg = PQerrorMessage(c);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' '))
        msg.pop_back();
    return msg.empty() ? std::string("no message from the server") : msg;
}

// The guard read of the request this thread runs (GuardRead), until it has been sent.
thread_local GuardRead* t_guard = nullptr;

// Parameters as libpq takes them: text, or null.
struct Bound {
    explicit Bound(const std::vector<Value>& params) : texts(params.size()), values(params.size(), nullptr) {
        for (size_t i = 0; i < params.size(); ++i) {
            if (const auto* n = std::get_if<int64_t>(&params[i])) {
                texts[i] = std::to_string(*n);
                values[i] = texts[i].c_str();
            } else if (const auto* s = std::get_if<std::string>(&params[i])) {
                // PostgreSQL would read the text only up to the NUL: a different value than asked for.
                // The API refuses such text at the edge; this is the last guard.
                if (s->find('\0') != std::string::npos)
                    throw StoreError("postgresql: a text parameter holds a NUL character", false);
                values[i] = s->c_str();
            }
        }
    }
    // values points into texts: a copy would point into the original.
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;
    int count() const { return static_cast<int>(values.size()); }
    std::vector<std::string> texts;
    std::vector<const char*> values;
};

// A prepared statement and its parameters, to be sent.
struct Call {
    const std::string& name;
    const Bound& params;
};

QueryResult ToQueryResult(PGresult* r) {
    QueryResult out;
    const int rows = PQntuples(r), cols = PQnfields(r);
    out.rows.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        Row row;
        row.cols.reserve(static_cast<size_t>(cols));
        for (int j = 0; j < cols; ++j) {
            if (PQgetisnull(r, i, j)) {
                row.cols.emplace_back(nullptr);
                continue;
            }
            const Oid t = PQftype(r, j);
            const char* v = PQgetvalue(r, i, j);
            if (t == kInt8 || t == kInt4 || t == kInt2) {
                row.cols.emplace_back(static_cast<int64_t>(std::strtoll(v, nullptr, 10)));
            } else {
                row.cols.emplace_back(std::string(v, static_cast<size_t>(PQgetlength(r, i, j))));
            }
        }
        out.rows.push_back(std::move(row));
    }
    const char* affected = PQcmdTuples(r);
    out.changes = (affected && *affected) ? std::strtoll(affected, nullptr, 10) : 0;
    return out;
}

bool Failed(const PGresult* r) {
    const auto st = PQresultStatus(r);
    return st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK;
}

class PgConn {
  public:
    explicit PgConn(PGconn* c) : c_(c) {}
    ~PgConn() { PQfinish(c_); }
    PGconn* raw() { return c_; }
    bool Broken() const { return PQstatus(c_) != CONNECTION_OK; }
    void Reset() {
        PQreset(c_);
        prepared_.clear();
    }
    const std::string& Prepared(std::string_view sql) {
        auto it = prepared_.find(sql);
        if (it != prepared_.end())
            return it->second;
        std::string name = "s" + std::to_string(prepared_.size());
        const std::string text = Placeholders(sql);
        PGresult* r = PQprepare(c_, name.c_str(), text.c_str(), 0, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        std::string err = ok ? "" : PgMessage(c_, r);
        PQclear(r);
        if (!ok)
            throw StoreError("prepare failed: " + err, Broken());
        return prepared_.emplace(std::string(sql), std::move(name)).first->second;
    }
    void Plain(const char* sql) { Check(PQexec(c_, sql)); }
    // A statement without parameters that the connection runs again and again (COMMIT, ROLLBACK):
    // prepared once, so the server does not parse it each time.
    void Command(const char* sql) {
        const std::string& name = Prepared(sql);
        Check(PQexecPrepared(c_, name.c_str(), 0, nullptr, nullptr, nullptr, 0));
    }
    // Throws the failure of a command's result; frees the result.
    void Check(PGresult* r) {
        const auto st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            std::string err = PgMessage(c_, r);
            const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
            const bool retry = RetryableState(state) || Broken();
            const bool duplicate = state && std::strcmp(state, "23505") == 0;
            PQclear(r);
            throw StoreError("postgresql: " + err, retry, duplicate);
        }
        PQclear(r);
    }

    // The BEGIN of the transaction under way, not sent yet: it goes out with the transaction's first
    // statement in one round trip. Null once sent, or outside a transaction.
    const char* deferred_begin = nullptr;

    // Sends what goes before the statement (the deferred BEGIN, a guard read) and the statement
    // together, in one round trip (libpq's pipeline mode). Returns the statement's result, or the
    // first failed one before it; the guard's result, when it was read, goes to *guard_result.
    PGresult* Pipelined(const Call* guard, PGresult** guard_result, const Call& statement) {
        const char* begin = deferred_begin;
        deferred_begin = nullptr;
        // Prepared before the pipeline starts: preparing waits for its answer.
        const std::string* begin_name = begin ? &Prepared(begin) : nullptr;
        const bool sent =
            PQenterPipelineMode(c_) == 1 &&
            (!begin_name ||
             PQsendQueryPrepared(c_, begin_name->c_str(), 0, nullptr, nullptr, nullptr, 0) == 1) &&
            (!guard || PQsendQueryPrepared(c_, guard->name.c_str(), guard->params.count(),
                                           guard->params.values.data(), nullptr, nullptr, 0) == 1) &&
            PQsendQueryPrepared(c_, statement.name.c_str(), statement.params.count(),
                                statement.params.values.data(), nullptr, nullptr, 0) == 1 &&
            PQpipelineSync(c_) == 1;
        if (!sent) {
            Drain();
            throw StoreError("postgresql: " + PgMessage(c_, nullptr), Broken());
        }
        PGresult* failed = nullptr;
        auto take = [&]() -> PGresult* {
            PGresult* r = NextResult();
            if (!failed && (!r || Failed(r))) {
                failed = r;
                return nullptr;
            }
            return r;
        };
        if (begin)
            PQclear(take());
        PGresult* guarded = guard ? take() : nullptr;
        PGresult* result = take();
        Drain();
        if (failed) {
            PQclear(guarded);
            PQclear(result);
            return failed;
        }
        *guard_result = guarded;
        return result;
    }

  private:
    // The result of the next command of the pipeline, with the NULL that ends it consumed.
    PGresult* NextResult() {
        PGresult* r = PQgetResult(c_);
        if (r && PQresultStatus(r) != PGRES_PIPELINE_SYNC) {
            while (PGresult* extra = PQgetResult(c_))
                PQclear(extra);
        }
        return r;
    }
    // Reads everything up to the pipeline's end and leaves pipeline mode; a connection that cannot
    // is reset, so it never goes back to the pool in the middle of a pipeline.
    void Drain() {
        for (int i = 0; i < 16 && PQpipelineStatus(c_) != PQ_PIPELINE_OFF; ++i) {
            if (PQexitPipelineMode(c_) == 1)
                return;
            PGresult* r = PQgetResult(c_);
            if (!r && PQstatus(c_) != CONNECTION_OK)
                break;
            PQclear(r);
        }
        if (PQpipelineStatus(c_) != PQ_PIPELINE_OFF)
            Reset();
    }

    PGconn* c_;
    // Looked up by the statement's text as it comes, without a copy of the text for each statement.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> prepared_;
};

class PgTx final : public Tx {
  public:
    explicit PgTx(PgConn& c) : c_(c) {}
    Dialect dialect() const override { return Dialect::Postgres; }
    QueryResult Exec(std::string_view sql, const std::vector<Value>& params) override {
        const std::string& name = c_.Prepared(sql);
        const Bound bound(params);
        // The request's guard read goes out with its first statement, before that statement's
        // result is looked at.
        GuardRead* guard = t_guard;
        t_guard = nullptr;
        std::optional<Bound> guard_params;
        const std::string* guard_name = nullptr;
        if (guard) {
            guard_name = &c_.Prepared(guard->sql);
            guard_params.emplace(guard->params);
        }
        PGresult* guard_result = nullptr;
        PGresult* r = nullptr;
        if (guard) {
            const Call call{*guard_name, *guard_params};
            r = c_.Pipelined(&call, &guard_result, Call{name, bound});
        } else if (c_.deferred_begin) {
            r = c_.Pipelined(nullptr, &guard_result, Call{name, bound});
        } else {
            r = PQexecPrepared(c_.raw(), name.c_str(), bound.count(), bound.values.data(), nullptr, nullptr,
                               0);
        }
        if (guard && !guard_result)
            t_guard = guard;  // not read (the round trip failed before it): the next try sends it
        if (guard_result) {
            guard->verdict = guard->judge(ToQueryResult(guard_result));
            guard->judged = true;
            PQclear(guard_result);
            if (!guard->verdict) {
                PQclear(r);
                throw GuardRefused(guard->verdict.error());
            }
        }
        if (Failed(r)) {
            std::string err = PgMessage(c_.raw(), r);
            const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
            const bool retry = RetryableState(state) || c_.Broken();
            const bool duplicate = state && std::strcmp(state, "23505") == 0;
            PQclear(r);
            throw StoreError("postgresql: " + err, retry, duplicate);
        }
        QueryResult out = ToQueryResult(r);
        PQclear(r);
        return out;
    }

  private:
    PgConn& c_;
};

class PgDatabase final : public Database {
  public:
    PgDatabase(std::string url, int pool) : url_(std::move(url)), pool_size_(pool) {}

    Status Init() {
        for (int i = 0; i < pool_size_; ++i) {
            auto c = Connect();
            if (!c)
                return Fail(ErrorCode::Unavailable, "cannot connect to the postgresql database");
            pool_.Add(std::move(c));
        }
        return Ok();
    }

    Dialect dialect() const override { return Dialect::Postgres; }

    bool DefersGuards() const override { return true; }
    void DeferGuard(GuardRead* guard) override { t_guard = guard; }
    void ClearGuard() override { t_guard = nullptr; }

    Status Transact(TxKind kind, const std::function<Status(Tx&)>& body) override {
        std::optional<WriteBodyScope> writing;
        if (kind == TxKind::Write)
            writing.emplace();
        return RetryAttempts([&]() -> Status {
            ConnectionPool<PgConn>::Lease conn(pool_);
            if (conn->Broken())
                conn->Reset();
            PgTx tx(*conn);
            // Whether the deferred BEGIN went out: a body that ran no statement needs no COMMIT.
            auto began = [&] {
                const bool sent = kind != TxKind::Statement && !conn->deferred_begin;
                conn->deferred_begin = nullptr;
                return sent;
            };
            const TxSteps steps{
                // The BEGIN travels with the first statement. A read sees one snapshot throughout: a
                // rank and the page it leads to agree even while other processes post scores.
                // Read-only snapshots never fail to serialize.
                [&] {
                    if (kind != TxKind::Statement)
                        conn->deferred_begin = kind == TxKind::Write
                                                   ? "BEGIN"
                                                   : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
                },
                [&](bool commit) {
                    if (!began())
                        return;
                    try {
                        conn->Command(commit ? "COMMIT" : "ROLLBACK");
                    } catch (const StoreError& e) {
                        // A connection lost during COMMIT leaves its outcome unknown: the commit may
                        // have landed, so running the body again could apply it twice. The caller
                        // gets the error; a request with an idempotency key is safe to send again.
                        if (commit && conn->Broken())
                            throw StoreError(std::string(e.what()) +
                                                 " (during COMMIT: its outcome is unknown, not retried)",
                                             false);
                        throw;
                    }
                },
                [&] {
                    try {
                        if (began() && !conn->Broken())
                            conn->Command("ROLLBACK");
                    } catch (const StoreError&) {
                    }
                },
            };
            return RunAttempt(steps, body, tx);
        });
    }

  private:
    std::unique_ptr<PgConn> Connect() {
        PGconn* c = PQconnectdb(url_.c_str());
        if (PQstatus(c) != CONNECTION_OK) {
            // The server's message may carry the address and the user, never the password of the URL.
            Log::Err("postgresql connect failed: " + PgMessage(c, nullptr));
            PQfinish(c);
            return nullptr;
        }
        auto conn = std::make_unique<PgConn>(c);
        try {
            conn->Plain("SET synchronous_commit = on");
            conn->Plain("SET client_min_messages = warning");
        } catch (const StoreError& e) {
            Log::Err(std::string("postgresql setup: ") + e.what());
            return nullptr;
        }
        return conn;
    }

    std::string url_;
    int pool_size_;
    ConnectionPool<PgConn> pool_;
};

}  // namespace

Result<std::unique_ptr<Database>> OpenPostgres(const std::string& url, int pool) {
    auto db = std::make_unique<PgDatabase>(url, pool);
    PEBBLE_TRY(st, db->Init());
    return std::unique_ptr<Database>(std::move(db));
}

}  // namespace pebble
