#pragma once
// The audit after a load run: recomputes every balance from the ledger and checks the economy's
// promises against what the store holds, and, given the driver's tally, against what the server
// answered: nothing acknowledged was lost, nothing was done twice.
#include <string>
#include <vector>

#include "backend/store/database.h"
#include "bench/load/driver.h"

namespace pebble::load {

struct AuditOptions {
    int64_t daily_cap_sats = 200;  // per player and per payout account, per UTC day
    const Tally* tally = nullptr;  // optional: compare with what the clients were told
};

struct AuditReport {
    std::vector<std::string> problems;  // empty: the audit passed
    std::vector<std::string> figures;   // what was checked, for the run's output
    bool ok() const { return problems.empty(); }
};

AuditReport Audit(Database& db, const AuditOptions& options);

}  // namespace pebble::load
