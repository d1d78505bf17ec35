#pragma once
// The background job that removes rows nobody reads any more, a bounded number per run so that a
// large backlog never holds the store for long: statistics and ranking counts of finished board
// periods past `retention.board_periods` (a tournament period only once its prize is settled),
// idempotency records past their replay window, the per-day counters past `retention.usage_days`
// (a lifetime allowance stays), wheel spins as old but a player's last one (a claim may still pay
// it, and the next weighted draw falls back to its piece), and call events past
// `retention.events_days`.
#include <cstdint>

namespace pebble {

struct Services;

struct RetentionRun {
    int64_t stats = 0;  // statistics rows and ranking count rows
    int64_t idempotency = 0;
    int64_t counters = 0;  // daily allowances, payout totals, sign-ups per address
    int64_t spins = 0;
    int64_t events = 0;
    int64_t total() const { return stats + idempotency + counters + spins + events; }
};

// One run at `now_ms`; any server process may run it at any time.
RetentionRun RunRetention(Services& services, int64_t now_ms);

}  // namespace pebble
