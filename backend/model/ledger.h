#pragma once
// Balances and their ledger: every change writes the new balance and one ledger row together.
#include <map>
#include <string>

#include "backend/core/result.h"
#include "backend/store/database.h"

namespace pebble {

inline constexpr const char* kSats = "PT";          // sats balance (the points)
inline constexpr const char* kSatsRedeemed = "SR";  // sats withdrawn in the current UTC day
inline constexpr const char* kPlumo = "PMO";        // token, in hundredths

struct BalanceChange {
    std::string player_id;
    std::string currency;
    int64_t delta = 0;
    std::string reason;
    std::string request_id;
    int64_t now_ms = 0;
};

void CreateBalances(Tx& tx, const std::string& player_id);
// Refuses (Conflict "insufficient balance") a change that would take the balance below zero. Takes
// the player's row, then the balance's (model/money_locks.h); a change of more rows than this one
// locks them all with LockMoney first.
Result<int64_t> ChangeBalance(Tx& tx, const BalanceChange& change);
int64_t GetBalance(Tx& tx, const std::string& player_id, const std::string& currency);
std::map<std::string, int64_t> Balances(Tx& tx, const std::string& player_id);

}  // namespace pebble

namespace pebble {
// "SR" as it stands today: a balance left from an earlier UTC day counts as 0.
int64_t SatsRedeemedToday(Tx& tx, const std::string& player_id, int64_t now_ms);
}  // namespace pebble
