/*
 * Settles, before the server opens the store, whether it may be used, and returns either a store
 * that passed or a refusal to show. PrepareEmbeddedStore drives it: a store that passes Check is
 * copied to the backup over the connection Check left open, and one that fails is set aside and
 * replaced by the backup, which must pass the same Check. Copies in both directions go through
 * CopyInto, which fills a temporary file and renames it. A store that is merely busy ends in a
 * refusal with no file moved.
 */
#include "app/EmbeddedBackendStore.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "engine/Log.h"
#include "platform/DataDir.h"

namespace app {
namespace {

// sqlite3_close refuses with SQLITE_BUSY while a statement or a backup on the connection is
// unfinished, so those have to be finished before the Db lets go.
struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

// Damaged sends the store to be set aside and restored; Unavailable must not, because the file may
// be sound and in use by another program.
enum class Verdict { Good, Damaged, Unavailable };

struct Checked {
    // Starts as Damaged, so a failed integrity check below has to fill in no more than the reason.
    Verdict verdict = Verdict::Damaged;
    std::string reason;  // why it is not good
    Db db;               // open on the store when it is good
};

// SQLite hands back a null handle when it had no memory to make one, and then there is no
// connection to ask for a message.
std::string ErrorText(sqlite3* db) {
    return db != nullptr ? sqlite3_errmsg(db) : "out of memory";
}

// A busy or locked store is another program's moment, not damage: it is left where it is.
bool IsTransient(int code) {
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// Opens the file and reads its integrity report. The open has no SQLITE_OPEN_CREATE, so a missing
// file is an error here and not a new empty database. On Good the connection is handed to the
// caller; on the other verdicts it is closed on return.
Checked Check(const std::filesystem::path& file) {
    Checked out;
    sqlite3* raw = nullptr;
    // Read-write, so a log left by a crash is rolled into the store before the check reads it.
    int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    // Owned before rc is looked at: a failed open usually still returns a handle, which holds the
    // error text and has to be closed.
    Db db(raw);
    if (rc != SQLITE_OK) {
        out.verdict = IsTransient(rc) ? Verdict::Unavailable : Verdict::Damaged;
        out.reason = "cannot open it: " + ErrorText(raw);
        return out;
    }
    // Another program's lock is waited out for up to two seconds before SQLite reports
    // SQLITE_BUSY.
    sqlite3_busy_timeout(raw, 2000);
    sqlite3_stmt* st = nullptr;
    // A sound store answers with the single row "ok"; a damaged one gives a row per problem, here
    // 20 at the most, which keeps the reason to a bounded length.
    rc = sqlite3_prepare_v2(raw, "PRAGMA integrity_check(20)", -1, &st, nullptr);
    std::string verdict;
    if (rc == SQLITE_OK) {
        // The loop ends with rc at SQLITE_DONE after the last row. A failed prepare or a read that
        // broke off leaves another code, so the one test after the finalize covers both.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(st, 0);
            verdict += verdict.empty() ? "" : "; ";
            verdict += text != nullptr ? reinterpret_cast<const char*>(text) : "";
        }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        out.verdict = IsTransient(rc) ? Verdict::Unavailable : Verdict::Damaged;
        out.reason = "cannot read it: " + ErrorText(raw);
        return out;
    }
    if (verdict != "ok") {
        out.reason = "its integrity check says: " + verdict;
        return out;
    }
    out.verdict = Verdict::Good;
    // Handing over the open connection lets the caller copy from the same connection that was
    // checked.
    out.db = std::move(db);
    return out;
}

// The whole of `from` into a new file that then takes the place of `to`, so `to` is never half written.
bool CopyInto(sqlite3* from, const std::filesystem::path& to, std::string* error) {
    // The temporary file sits beside the target so that the rename stays within one file system
    // and replaces the target in one step. For "backend.sqlite.backup" it is
    // "backend.sqlite.backup.tmp". A leftover from an interrupted copy goes first, with its
    // journal, which SQLite could otherwise play back into the new file.
    const std::filesystem::path tmp = to.string() + ".tmp";
    ::unlink(tmp.c_str());
    ::unlink((tmp.string() + "-journal").c_str());
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(tmp.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    Db dest(raw);
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(raw, "main", from, "main");
        if (backup == nullptr) {
            rc = sqlite3_errcode(raw);
        } else {
            // -1 copies all the pages in one step; success is SQLITE_DONE, not SQLITE_OK.
            rc = sqlite3_backup_step(backup, -1);
            // The finish is due whatever the step returned, as it frees the backup. Its own result
            // counts when the step reached SQLITE_DONE; otherwise the step's code is kept, so a
            // busy step stays SQLITE_BUSY.
            const int finished = sqlite3_backup_finish(backup);
            rc = rc == SQLITE_DONE ? finished : rc;
        }
    }
    // The message belongs to the connection, so it is copied out before the reset closes it.
    const std::string why = rc == SQLITE_OK ? "" : ErrorText(raw);
    // Closed before the rename, so no connection is open on the file while its name changes.
    dest.reset();
    if (rc != SQLITE_OK || ::rename(tmp.c_str(), to.c_str()) != 0) {
        *error =
            "cannot copy the store to " + to.string() + ": " + (rc != SQLITE_OK ? why : std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// The time in UTC for the notices' "(from ...)"; a file that cannot be read gives words that still
// fit there.
std::string ModifiedAt(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return "an unknown time";
    }
    std::tm tm{};
    gmtime_r(&st.st_mtime, &tm);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M UTC", &tm);
    return buffer;
}

// Looks at the link itself, so a link whose target is gone still counts as existing. The error
// code keeps a failed lookup from throwing.
bool Exists(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(file, ec));
}

// Puts the backup in the store's place; false with *why when there is no good backup.
bool Restore(const std::filesystem::path& store, std::string* why) {
    const std::filesystem::path backup = StoreBackupPath(store);
    if (!Exists(backup)) {
        *why = "there is no copy to restore";
        return false;
    }
    // Must stay alive through CopyInto below, which reads through its connection.
    Checked copy = Check(backup);
    if (copy.verdict != Verdict::Good) {
        *why = "its copy " + backup.string() + " is not good either (" + copy.reason + ")";
        return false;
    }
    return CopyInto(copy.db.get(), store, why);
}

}  // namespace

std::filesystem::path StoreBackupPath(const std::filesystem::path& store) {
    return store.string() + ".backup";
}

// Works through the cases in order: links, a missing store, a busy one, a good one, a damaged one.
// The result starts as usable, so the paths that end well add at most a notice.
StoreCheck PrepareEmbeddedStore(const std::filesystem::path& store) {
    StoreCheck result;
    auto refuse = [&](const std::string& line) {
        result.usable = false;
        result.refusal = line;
        return result;
    };
    std::string error;
    // Both paths are tested before anything else touches them, since ModifiedAt's stat would
    // follow a link.
    if (!platform::RefuseSymlink(store, &error) || !platform::RefuseSymlink(StoreBackupPath(store), &error)) {
        return refuse(error);
    }
    // Read before Restore opens the backup read-write, which may roll a journal into it and change
    // its time.
    const std::string backupTime = ModifiedAt(StoreBackupPath(store));
    // With neither file there is nothing to check or lose: the result stays usable and a new store
    // can begin.
    if (!Exists(store)) {
        if (Exists(StoreBackupPath(store))) {
            std::string why;
            if (!Restore(store, &why)) {
                // Refused rather than begun anew: an empty store would pass its check at the next
                // start and be copied over the backup.
                return refuse("the built-in backend's store " + store.string() + " is missing and " + why +
                              " (move " + StoreBackupPath(store).string() + " away to begin a new store)");
            }
            const std::string line = "the built-in backend's store " + store.string() +
                                     " was missing; its last good copy (from " + backupTime + ") is restored";
            engine::Log::Warning(line);
            result.notices.push_back(line);
        }
        return result;
    }
    Checked checked = Check(store);
    if (checked.verdict == Verdict::Unavailable) {
        return refuse("the built-in backend's store " + store.string() + " is in use (" + checked.reason +
                      ")");
    }
    if (checked.verdict == Verdict::Good) {
        // Before the server writes to it: the copy is the store as it passed, not as this run leaves it.
        if (!CopyInto(checked.db.get(), StoreBackupPath(store), &error)) {
            // A failed copy does not stop the game, as the store itself passed; CopyInto fails
            // before or at its rename, so the older backup is still whole.
            const std::string line = error + "; the last copy stays as it was";
            engine::Log::Warning(line);
            result.notices.push_back(line);
        }
        return result;
    }
    const std::string failed =
        "the built-in backend's store " + store.string() + " failed its check (" + checked.reason + ")";
    checked.db.reset();
    // When the store cannot be moved, no restore is tried, because CopyInto's rename would replace
    // the damaged file and lose what it still holds.
    std::optional<std::filesystem::path> aside = platform::SetAside(store, "damaged", &error);
    if (!aside) {
        return refuse(failed + " and " + error);
    }
    std::string why;
    if (!Restore(store, &why)) {
        return refuse(failed + "; it is kept as " + aside->string() + ", and " + why +
                      " (the next start begins a new store, with a new account for this device)");
    }
    const std::string line = failed + "; it is kept as " + aside->string() +
                             " and its last good copy (from " + backupTime +
                             ") is restored: what changed since then is lost";
    engine::Log::Warning(line);
    result.notices.push_back(line);
    return result;
}

}  // namespace app
