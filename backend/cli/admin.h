#pragma once
// Operator commands: show a player, credit or debit a balance with its ledger row, fill a board
// with synthetic players for load tests.
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "backend/core/settings.h"

namespace pebble {

int RunAdmin(const Settings& settings, const std::vector<std::string>& positional,
             const std::map<std::string, std::string>& flags, std::ostream& out, std::ostream& err);

}  // namespace pebble
