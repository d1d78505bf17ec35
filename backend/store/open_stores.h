#pragma once
// The two stores' own openers, for OpenDatabase (store/open_database.cpp) alone.
#include <memory>
#include <string>

#include "backend/store/database.h"

namespace pebble {

Result<std::unique_ptr<Database>> OpenSqlite(const std::string& path, bool durability_full, int pool);
Result<std::unique_ptr<Database>> OpenPostgres(const std::string& url, int pool);

}  // namespace pebble
