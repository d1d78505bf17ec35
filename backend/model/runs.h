#pragma once
// Level runs as the store keeps them (table runs): what a player has won in replays the server ran,
// and the one credit each won run pays.
#include <optional>
#include <string>

#include "backend/store/database.h"

namespace pebble {

// States of a run: opened and not sent yet; its log being replayed; and the verdicts.
inline constexpr const char* kRunOpen = "open";
inline constexpr const char* kRunVerifying = "verifying";
inline constexpr const char* kRunWon = "won";
inline constexpr const char* kRunRefused = "refused";

// The highest level the player has won in a verified run; 0 before any.
int64_t BestVerifiedLevel(Tx& tx, const std::string& player_id);
// Whether the player has won any verified run.
bool HasVerifiedWin(Tx& tx, const std::string& player_id);
// Marks the player's oldest won run that has not paid its credit as credited; false when there is
// none. In the transaction of the credit, so a run pays once whatever happens to the process.
bool ClaimVerifiedWin(Tx& tx, const std::string& player_id, int64_t now_ms);
// The latest time (ms) until which one of the player's runs is being replayed, if one is.
std::optional<int64_t> VerifyingUntil(Tx& tx, const std::string& player_id, int64_t now_ms);

}  // namespace pebble
