/*
 * Keeps one table from kind to handler, filled by Register and looked up by Pay.
 */
#include "screens/RewardedKinds.h"

#include <map>

#include "engine/Assert.h"

namespace {

// Filled during static initialisation, from whichever file registers first.
std::map<int32_t, RewardedKinds::Handler>& Table() {
    // Built on the first call, so registration works whatever order the files' static initialisers
    // run in.
    static std::map<int32_t, RewardedKinds::Handler> table;
    return table;
}

}  // namespace

bool RewardedKinds::Register(int32_t kind, Handler handler) {
    // emplace leaves an existing entry alone, so a duplicate kind keeps its first handler.
    const bool added = Table().emplace(kind, std::move(handler)).second;
    PEBBLE_ASSERT(added, "a rewarded kind is registered twice");
    return true;
}

bool RewardedKinds::Pay(int32_t kind, engine::World& world) {
    auto it = Table().find(kind);
    return it != Table().end() && it->second(world);
}
