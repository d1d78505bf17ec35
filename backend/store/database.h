#pragma once
// One interface over the two stores. SQL is written once with "?" placeholders and always with
// bound parameters; the PostgreSQL store rewrites the placeholders to $1..$n.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backend/core/result.h"

namespace pebble {

using Value = std::variant<std::nullptr_t, int64_t, std::string>;

struct Row {
    std::vector<Value> cols;
    bool IsNull(size_t i) const { return std::holds_alternative<std::nullptr_t>(cols.at(i)); }
    int64_t Int(size_t i) const;
    std::string Text(size_t i) const;
};

struct QueryResult {
    std::vector<Row> rows;
    int64_t changes = 0;
    bool empty() const { return rows.empty(); }
};

enum class Dialect { Sqlite, Postgres };

// Thrown only inside a transaction body; the runner catches it. A retryable error comes from a
// concurrent transaction; a unique violation is retried only a few times, since it may as well be
// a plain duplicate.
class StoreError : public std::runtime_error {
  public:
    StoreError(const std::string& what, bool retryable, bool duplicate = false)
        : std::runtime_error(what), retryable_(retryable), duplicate_(duplicate) {}
    bool retryable() const { return retryable_; }
    bool duplicate() const { return duplicate_; }

  private:
    bool retryable_;
    bool duplicate_;
};

class Tx {
  public:
    virtual ~Tx() = default;
    virtual QueryResult Exec(std::string_view sql, const std::vector<Value>& params = {}) = 0;
    virtual Dialect dialect() const = 0;
    // Appended to a SELECT that reads a row this transaction will change.
    const char* ForUpdate() const { return dialect() == Dialect::Postgres ? " FOR UPDATE" : ""; }
};

// Ends a transaction whose guard read (below) refused: rolled back, not retried, answered with the
// guard's own error.
class GuardRefused : public StoreError {
  public:
    explicit GuardRefused(Error error) : StoreError(error.message, false), error_(std::move(error)) {}
    const Error& error() const { return error_; }

  private:
    Error error_;
};

// A one-statement read that a request must pass before anything it does counts (its session
// ticket). PostgreSQL sends it in the same round trip as the first statement of the thread's next
// transaction instead of in a round trip of its own; `judge` sees its result before that
// statement's result is used, and a refusal rolls the transaction back (GuardRefused). A request
// whose guard has not been sent yet runs it with RunGuard before it answers.
struct GuardRead {
    std::string sql;
    std::vector<Value> params;
    std::function<Status(const QueryResult&)> judge;
    bool judged = false;
    Status verdict = Ok();
};

// Statement: a body of one read statement, run without a transaction of its own (a single
// statement reads one snapshot anyway), which spares the BEGIN and COMMIT round trips.
enum class TxKind { Read, Write, Statement };

class Database {
  public:
    virtual ~Database() = default;
    // Runs body in one transaction: commits when it returns Ok, rolls back on an Error.
    // A conflict with a concurrent transaction (busy, serialization, deadlock) reruns the body.
    virtual Status Transact(TxKind kind, const std::function<Status(Tx&)>& body) = 0;
    virtual Dialect dialect() const = 0;
    // Whether the store sends a guard read with a transaction's first statement; SQLite does not (a
    // read costs it no round trip), and RunGuard reads it on its own.
    virtual bool DefersGuards() const { return false; }
    // Has `guard` sent with the first statement of this thread's next transaction, until ClearGuard.
    virtual void DeferGuard(GuardRead* /*guard*/) {}
    virtual void ClearGuard() {}
    // Write transactions per commit of the store so far (how well commits are shared); 1 where each
    // transaction commits on its own.
    virtual double WritesPerCommit() { return 1.0; }
};

// "sqlite:PATH" or "postgresql://...".
Result<std::unique_ptr<Database>> OpenDatabase(const std::string& url, bool durability_full, int pool_size);

// Creates or upgrades the schema; idempotent, safe to run from several processes at once.
Status Migrate(Database& db);

// The guard's verdict: the one already reached, or its read run now on its own.
Status RunGuard(Database& db, GuardRead& guard);

template <class T, class F>
Result<T> TransactValue(Database& db, TxKind kind, F&& body) {
    std::optional<T> out;
    Status st = db.Transact(kind, [&](Tx& tx) -> Status {
        Result<T> r = body(tx);
        if (!r)
            return r.error();
        out = std::move(r.value());
        return Ok();
    });
    if (!st)
        return st.error();
    return std::move(*out);
}

}  // namespace pebble
