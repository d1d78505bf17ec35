#include "backend/store/transaction_runner.h"

#include <chrono>
#include <random>
#include <thread>

#include "backend/core/log.h"

namespace pebble {
namespace {

// Tries of a transaction that met a concurrent one (deadlock, serialization, busy); a unique
// violation may as well be a plain duplicate, so it gets fewer.
constexpr int kConflictTries = 5;
constexpr int kDuplicateTries = 3;

thread_local bool in_write_body = false;

}  // namespace

WriteBodyScope::WriteBodyScope() {
    AssertOutside();
    in_write_body = true;
}

WriteBodyScope::~WriteBodyScope() {
    in_write_body = false;
}

void WriteBodyScope::AssertOutside() {
    BACKEND_ASSERT(!in_write_body, "a write transaction body must not start another write transaction");
}

Status RunAttempt(const TxSteps& steps, const std::function<Status(Tx&)>& body, Tx& tx) {
    try {
        steps.begin();
        Status st = body(tx);
        steps.finish(st.ok());
        return st;
    } catch (const StoreError&) {
        steps.abandon();
        throw;
    } catch (const std::exception& e) {
        // A fault in a body must not leave the pooled connection inside a transaction.
        steps.abandon();
        Log::Err(std::string("transaction body failed: ") + e.what());
        return Fail(ErrorCode::Internal, "internal error");
    }
}

Status RetryAttempts(const std::function<Status()>& attempt) {
    thread_local std::mt19937 rng{std::random_device{}()};
    for (int tried = 1;; ++tried) {
        try {
            return attempt();
        } catch (const GuardRefused& e) {
            return e.error();
        } catch (const StoreError& e) {
            if (e.retryable() && tried < (e.duplicate() ? kDuplicateTries : kConflictTries)) {
                // 1-2, 2-4, 4-8 ms...: the other transaction gets time to finish.
                std::uniform_int_distribution<int> pause(1 << (tried - 1), 2 << (tried - 1));
                std::this_thread::sleep_for(std::chrono::milliseconds(pause(rng)));
                continue;
            }
            Log::Err(std::string("store error: ") + e.what() +
                     (e.retryable() ? " (gave up after " + std::to_string(tried) + " tries)" : ""));
            return Fail(ErrorCode::Unavailable, "the store is not available");
        }
    }
}

Status RunGuard(Database& db, GuardRead& guard) {
    if (guard.judged)
        return guard.verdict;
    db.ClearGuard();
    Status st = db.Transact(TxKind::Statement, [&](Tx& tx) -> Status {
        guard.verdict = guard.judge(tx.Exec(guard.sql, guard.params));
        guard.judged = true;
        return Ok();
    });
    if (!st)
        return st;
    return guard.verdict;
}

}  // namespace pebble
