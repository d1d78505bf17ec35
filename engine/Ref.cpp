/*
 * Logs skipped writes through empty handles, remembering each file and line for the life of the
 * process so a repeated one stays quiet.
 */
#include "engine/Ref.h"

#include <mutex>
#include <set>
#include <string>

#include "engine/Log.h"

namespace engine {

void WarnEmptyRef(const CodePlace& where) {
    static std::mutex mutex;
    static std::set<std::string> warned;
    std::string place = std::string(where.file) + ":" + std::to_string(where.line);
    {
        // Guards only the set; logging happens after release.
        std::lock_guard lock(mutex);
        if (!warned.insert(place).second) {
            return;
        }
    }
    Log::Warning("skipped a write through an empty reference at " + place);
}

}  // namespace engine
