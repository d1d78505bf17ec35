// Which store a database URL names.
#include "backend/store/database.h"
#include "backend/store/open_stores.h"

namespace pebble {

Result<std::unique_ptr<Database>> OpenDatabase(const std::string& url, bool durability_full, int pool_size) {
    if (url.rfind("sqlite:", 0) == 0) {
        const std::string path = url.substr(7);
        if (path.empty())
            return Fail(ErrorCode::BadRequest, "sqlite: needs a file path");
        return OpenSqlite(path, durability_full, pool_size);
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return OpenPostgres(url, pool_size);
    return Fail(ErrorCode::BadRequest, "--db must be sqlite:PATH or postgresql://...");
}

}  // namespace pebble
