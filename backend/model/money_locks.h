#pragma once
// The one order in which a transaction takes the row locks of money, so that no two transactions
// wait for each other in a circle (docs/backend.md, "Lock order"):
//   1. the rows of the players whose money changes, by ascending id;
//   2. their balance rows, by currency code: PMO, PT, SR;
//   3. their own other rows (payouts, daily allowances, enrolments, statistics, items);
//   4. the rows players share: a payout account's day, then the title's budget day.
// Only PostgreSQL locks rows; SQLite runs one writing transaction at a time.
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "backend/store/database.h"

namespace pebble {

// Step 1 for several players (a referral changes its referrer's row too): locks their rows in
// ascending id order. An id without a row locks nothing.
void LockPlayers(Tx& tx, std::vector<std::string> player_ids);

// Steps 1 and 2 for one player: locks the player's row, then the named balance rows in the fixed
// order, and returns those balances as read under the locks (a missing row is absent from the map).
// A transaction that changes more than one row of a player's money calls this before anything else.
std::map<std::string, int64_t> LockMoney(Tx& tx, const std::string& player_id,
                                         std::initializer_list<const char*> currencies);

}  // namespace pebble
