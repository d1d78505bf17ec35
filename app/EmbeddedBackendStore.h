#pragma once
// The built-in backend's store is the player's sats and PMO on this machine, and nothing else holds
// them: before the server opens it, each start checks it and keeps a copy of the last one that
// passed, and a store that fails is set aside (never deleted) and the copy put in its place.

#include <filesystem>
#include <string>
#include <vector>

namespace app {

struct StoreCheck {
    bool usable = true;   // false: the server must not open the store this run (the game plays offline)
    std::string refusal;  // why it is not usable
    // What the player must read on the terminal, one line each (a store restored, a copy not made).
    std::vector<std::string> notices;
};

// "<store>.backup": the copy of the store as it last passed its check.
std::filesystem::path StoreBackupPath(const std::filesystem::path& store);

// Checks `store` (SQLite's integrity check), then copies it (SQLite's online backup) to its backup.
// A store that cannot be opened as a database or fails the check is moved aside and the backup,
// checked too, is restored in its place; with no good backup the store is not usable this run. A
// store that is missing while its backup is there is restored from it. A link is never followed.
StoreCheck PrepareEmbeddedStore(const std::filesystem::path& store);

}  // namespace app
