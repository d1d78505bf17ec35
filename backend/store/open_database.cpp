// Which store a database URL names.
#include <mutex>  // before the check below: it brings glibc's own headers, which define __GLIBC__
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "backend/store/database.h"
#include "backend/store/open_stores.h"

namespace pebble {
namespace {

// The request threads allocate and free statement and result memory at a high rate. glibc gives
// the free top of a thread's heap back to the kernel once it passes the trim threshold (128 KiB,
// or less), and each give-back makes every CPU that runs a thread of the process flush its TLB:
// under load that was a tenth of the server's time. A higher threshold keeps up to that much
// free memory per heap instead. Setting it fixes the size from which a block is mapped on its own
// (and unmapped when freed, with the same flush) at its default, 128 KiB: raised too.
void KeepFreedMemory() {
#if defined(__GLIBC__)
    constexpr int kTrimThreshold = 16 * 1024 * 1024;
    constexpr int kMapThreshold = 4 * 1024 * 1024;
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
#endif
}

}  // namespace

Result<std::unique_ptr<Database>> OpenDatabase(const std::string& url, bool durability_full, int pool_size) {
    static std::once_flag tuned;
    std::call_once(tuned, KeepFreedMemory);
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
