#pragma once
// The one rollback and retry path of both stores. A transaction is run as attempts: each takes a
// pooled connection, runs the body between its BEGIN and COMMIT, and gives the connection back
// before the next attempt waits; so a conflict never holds a connection through its retries.
#include <functional>

#include "backend/store/database.h"

namespace pebble {

// What one store does around a body on the connection it holds.
struct TxSteps {
    std::function<void()> begin;       // may only note the BEGIN, to send it with the first statement
    std::function<void(bool)> finish;  // COMMIT (true) or ROLLBACK (false) of a begun transaction
    std::function<void()> abandon;     // rolls back whatever is open after a throw; never throws
};

// Runs body once: begin, body, finish. A StoreError is rethrown after abandon; any other exception is
// a fault of the body: logged, abandoned, and answered as an internal error.
Status RunAttempt(const TxSteps& steps, const std::function<Status(Tx&)>& body, Tx& tx);

// Runs attempt() until it does not throw a retryable StoreError, a few times at most, pausing a
// short, growing and jittered time between tries. An error it gives up on is logged with its reason.
Status RetryAttempts(const std::function<Status()>& attempt);

// Held while a write transaction's body runs on this thread: a body that starts another write
// transaction would wait for itself (the SQLite writer) or take a second connection (PostgreSQL).
class WriteBodyScope {
  public:
    WriteBodyScope();
    ~WriteBodyScope();
    WriteBodyScope(const WriteBodyScope&) = delete;
    WriteBodyScope& operator=(const WriteBodyScope&) = delete;
    // Asserts that no write body is running on this thread.
    static void AssertOutside();
};

}  // namespace pebble
