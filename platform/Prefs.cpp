/*
 * Keeps typed settings in one SQLite table and mirrors them in a map in memory. Opening runs in a
 * fixed order: look at the file's header, connect, confirm whose database it is, check its pages,
 * set up journal and table, load the rows into the map, then probe for write access. The checks
 * come before the first step that changes the file. Getters and the listing read the map; setters
 * and deletes run a prepared statement first and change the map only when it succeeds. The free
 * functions at the end store booleans as integers and boolean lists as encoded text on top of
 * this.
 */
#include "platform/Prefs.h"

#include <sqlite3.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>

#include "engine/Assert.h"
#include "engine/Log.h"
#include "platform/Base64.h"
#include "platform/DataDir.h"

namespace platform {
namespace {

// Marks a settings file as ours ("PBLG"); a database without it is someone else's and is not touched.
constexpr int64_t kApplicationId = 0x50424C47;
// Stored in the file's user_version; Setup skips the schema transaction when the file already
// carries this number.
constexpr int64_t kSchemaVersion = 1;
constexpr uint8_t kBoolArrayTag = 2;
// One tag byte plus four count bytes, so the packed flags begin at index 5.
constexpr size_t kBoolArrayHeader = 5;
// SQLite turns a NaN real into NULL, which would read back as a damaged row: NaN is kept as this text.
constexpr std::string_view kNotANumber = "nan";

// The handle is null when SQLite could not allocate a connection at all. The text is returned as a
// copy because SQLite reuses its own buffer on later calls.
std::string ErrorText(sqlite3* db) {
    return db != nullptr ? sqlite3_errmsg(db) : "out of memory";
}

// Runs a statement that yields one integer (a pragma or a count).
std::optional<int64_t> QueryInt(sqlite3* db, const char* sql) {
    // An empty result means the statement failed or gave no row, which lets callers tell a failure
    // from a stored 0.
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        return std::nullopt;
    }
    std::optional<int64_t> result;
    if (sqlite3_step(raw) == SQLITE_ROW) {
        result = sqlite3_column_int64(raw, 0);
    }
    // Needed on the failure path of the step too: a statement left open would keep sqlite3_close
    // from closing the connection.
    sqlite3_finalize(raw);
    return result;
}

// sqlite3_exec runs several statements separated by semicolons and stops at the first that fails,
// so a failed script can leave its transaction open for the caller to roll back.
bool Exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// SQLite only looks at a file's header on first read; check it here so a file that is not a database
// gets a clear message and SQLite never opens it for writing.
bool LooksLikeSqliteOrAbsent(const std::filesystem::path& file, std::string* error, PrefsRefusal* refusal) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link is recognised even when its target does
    // not exist.
    auto status = std::filesystem::symlink_status(file, ec);
    // An absent file is fine, since Open creates it. When the status cannot be read, the decision
    // is left to SQLite's own open, which reports its error.
    if (ec || status.type() == std::filesystem::file_type::not_found) {
        return true;
    }
    *refusal = PrefsRefusal::Unusable;
    if (status.type() == std::filesystem::file_type::symlink) {
        *error = "Cannot open settings file " + file.string() +
                 ": it is a symbolic link, which the game does not follow";
        return false;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        *error = "Cannot open settings file " + file.string() + ": not a regular file";
        return false;
    }
    *refusal = PrefsRefusal::Damaged;
    // From here on a refusal counts as Damaged, the one reason for which OpenOrSetAside replaces
    // the file.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = "Cannot open settings file " + file.string() + ": cannot read it: " + std::strerror(errno);
        return false;
    }
    static constexpr char kMagic[] = "SQLite format 3";  // 16 bytes with its terminating zero
    char header[sizeof kMagic] = {};
    in.read(header, sizeof header);
    std::streamsize got = in.gcount();
    // SQLite would accept an empty file as a new database, so this case has to be caught before it
    // is opened.
    if (got == 0) {
        *error = "Cannot open settings file " + file.string() + ": it is empty";
        return false;
    }
    // The length is tested first: a 10-byte file is refused for being shorter than the 16-byte
    // header, whatever it holds.
    if (got < static_cast<std::streamsize>(sizeof header) ||
        std::memcmp(header, kMagic, sizeof header) != 0) {
        *error = "Cannot open settings file " + file.string() + ": not an SQLite database";
        return false;
    }
    return true;
}

std::string FormatFloat(float value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    PEBBLE_ASSERT(ec == std::errc(), "a float always fits 64 characters");
    return std::string(buffer, end);
}

}  // namespace

// Write uses this to skip unchanged values. Only the field that belongs to the kind is compared;
// the other two carry no meaning.
bool Prefs::Value::operator==(const Value& other) const {
    if (kind != other.kind) {
        return false;
    }
    switch (kind) {
        case PrefKind::Int:
            return i == other.i;
        // Bitwise, so that NaN == NaN (no rewrite) and 0.0 != -0.0 (a real change).
        case PrefKind::Float:
            return std::bit_cast<uint32_t>(f) == std::bit_cast<uint32_t>(other.f);
        case PrefKind::Text:
            return s == other.s;
    }
    return false;
}

void Prefs::StatementDeleter::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

// Takes ownership of the connection; the destructor closes it.
Prefs::Prefs(sqlite3* db, std::string name) : db_(db), name_(std::move(name)) {}

// The statements must go before the connection: sqlite3_close refuses to close while prepared
// statements exist, and the members would otherwise be destroyed only after this body has run.
Prefs::~Prefs() {
    upsert_.reset();
    delete_.reset();
    deleteAll_.reset();
    sqlite3_close(db_);
}

std::unique_ptr<Prefs> Prefs::Open(const std::filesystem::path& file, std::string* error,
                                   PrefsRefusal* refusal) {
    PEBBLE_ASSERT(error != nullptr, "Open reports failures through *error");
    PrefsRefusal ignored = PrefsRefusal::Unusable;
    // Binds to the caller's variable or to a local one, so the steps below can record a reason
    // without testing for null.
    PrefsRefusal& why = refusal != nullptr ? *refusal : ignored;
    if (!LooksLikeSqliteOrAbsent(file, error, &why)) {
        return nullptr;
    }
    // The header check leaves Damaged behind even when an existing file passes, so the reason is
    // reset before SQLite's own failures are reported.
    why = PrefsRefusal::Unusable;
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        *error = "Cannot open settings file " + file.string() + ": " + ErrorText(raw);
        // A failed open can still hand back a connection, which holds the error text and has to be
        // closed after that text is read.
        sqlite3_close(raw);
        return nullptr;
    }
    // The object owns the connection from here, so each early return below closes it through the
    // destructor.
    std::unique_ptr<Prefs> prefs(new Prefs(raw, file.string()));
    // Until the file is known to be ours, closing must not checkpoint a foreign WAL into it.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Lets a statement wait up to 2000 milliseconds for another connection's lock before it fails
    // as busy.
    sqlite3_busy_timeout(raw, 2000);
    if (!prefs->CheckOurs(error)) {
        // A header that reads as SQLite over pages that do not is damage, not another program's file.
        const int code = sqlite3_errcode(raw);
        why =
            code == SQLITE_CORRUPT || code == SQLITE_NOTADB ? PrefsRefusal::Damaged : PrefsRefusal::Unusable;
        return nullptr;
    }
    // Runs before Setup, whose switch to write-ahead logging is the first change made to the file;
    // a damaged file is thus refused as it was found.
    if (!prefs->CheckIntact(error)) {
        why = PrefsRefusal::Damaged;
        return nullptr;
    }
    if (!prefs->Setup(true, error)) {
        return nullptr;
    }
    if (!prefs->Load(error)) {
        why = PrefsRefusal::Damaged;
        return nullptr;
    }
    // The file has passed the checks, so closing may again fold the log into it.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    // A store that cannot be written is still returned: its values are readable, and writeError()
    // tells the caller about the rest.
    prefs->ProbeWritable();
    return prefs;
}

std::unique_ptr<Prefs> Prefs::OpenOrSetAside(const std::filesystem::path& file, std::string* notice,
                                             std::string* error) {
    PrefsRefusal refusal = PrefsRefusal::Unusable;
    std::string why;
    std::unique_ptr<Prefs> prefs = Open(file, &why, &refusal);
    // Covers success as well as refusals other than damage. On success `why` is still empty, so
    // the assignment clears *error.
    if (prefs || refusal != PrefsRefusal::Damaged) {
        *error = why;
        return prefs;
    }
    std::optional<std::filesystem::path> aside = SetAside(file, "damaged", error);
    // Both messages are kept, the damage and the reason the file could not be moved; no new store
    // is started in this case.
    if (!aside) {
        *error = why + "; " + *error;
        return nullptr;
    }
    // The old file has been moved away, so this call finds the path free and creates a new
    // database there.
    prefs = Open(file, error);
    if (!prefs) {
        return nullptr;
    }
    *notice = why + "; it is kept as " + aside->string() +
              " and the game starts with new settings (levels, coins and upgrades begin again)";
    engine::Log::Warning(*notice);
    return prefs;
}

// Skips the header check, the page check and the write probe, which concern files. Failure is
// treated as a programming error and asserts instead of being returned.
std::unique_ptr<Prefs> Prefs::OpenInMemory() {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open(":memory:", &raw);
    PEBBLE_ASSERT(rc == SQLITE_OK, "an in-memory database always opens");
    std::unique_ptr<Prefs> prefs(new Prefs(raw, ":memory:"));
    std::string error;
    // CheckOurs accepts the new database as blank. Setup gets false because an in-memory database
    // cannot use write-ahead logging.
    bool ok = prefs->CheckOurs(&error) && prefs->Setup(false, &error) && prefs->Load(&error);
    PEBBLE_ASSERT(ok, error.c_str());
    return prefs;
}

// These queries are the first to make SQLite read the file, so damage behind a valid header can
// surface here; Open tells the two cases apart by the error code.
bool Prefs::CheckOurs(std::string* error) {
    std::optional<int64_t> applicationId = QueryInt(db_, "PRAGMA application_id");
    std::optional<int64_t> objects = QueryInt(db_, "SELECT count(*) FROM sqlite_schema");
    std::optional<int64_t> table =
        QueryInt(db_, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'");
    if (!applicationId || !objects || !table) {
        *error = "Cannot open settings file " + name_ + ": " + ErrorText(db_);
        return false;
    }
    // Both marks are required: the id without the table, or the table without the id, is refused.
    // A blank database has id 0 and no objects at all, as one just created by Open does.
    bool ours = *applicationId == kApplicationId && *table == 1;
    bool blank = *applicationId == 0 && *objects == 0;
    if (!ours && !blank) {
        *error = "Cannot open settings file " + name_ +
                 ": it is an SQLite database of another program, not Pebble Legion settings";
        return false;
    }
    return true;
}

bool Prefs::CheckIntact(std::string* error) {
    sqlite3_stmt* raw = nullptr;
    std::string verdict;
    // quick_check yields a single row "ok" for a sound database and rows describing problems
    // otherwise; the first row is enough for the message.
    if (sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &raw, nullptr) == SQLITE_OK &&
        sqlite3_step(raw) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(raw, 0);
        verdict = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    } else {
        verdict = ErrorText(db_);
    }
    // Comes after the verdict is copied, because the column text belongs to the statement and dies
    // with it.
    sqlite3_finalize(raw);
    if (verdict != "ok") {
        *error = "Cannot open settings file " + name_ + ": it is damaged (" + verdict + ")";
        return false;
    }
    return true;
}

// A store that opens but cannot take a write (read-only, or held by another program) would lose every
// change of the run: found here so the player hears of it at start.
void Prefs::ProbeWritable() {
    if (sqlite3_db_readonly(db_, "main") == 1) {
        writeError_ = "the file is read-only";
        return;
    }
    // IMMEDIATE takes the write lock at once without changing data. A plain BEGIN would put the
    // lock off until the first write and prove nothing.
    if (!Exec(db_, "BEGIN IMMEDIATE")) {
        writeError_ = ErrorText(db_);
        // Held by another program: the writes of this run would each wait out the timeout on the
        // main thread, a frozen frame apiece, and fail all the same.
        sqlite3_busy_timeout(db_, 0);
        return;
    }
    // Gives the lock back. Without it, later writes would join this open transaction and stay
    // uncommitted.
    Exec(db_, "ROLLBACK");
}

bool Prefs::Setup(bool onDisk, std::string* error) {
    // Builds the message and returns false, so a failing step can report and leave in one
    // statement.
    auto fail = [&](const char* what) {
        *error = "Cannot open settings file " + name_ + ": " + what + ": " + ErrorText(db_);
        return false;
    };
    if (onDisk) {
        sqlite3_stmt* raw = nullptr;
        std::string mode;
        if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode = WAL", -1, &raw, nullptr) == SQLITE_OK &&
            sqlite3_step(raw) == SQLITE_ROW) {
            mode = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        }
        sqlite3_finalize(raw);
        if (mode != "wal") {
            return fail("cannot switch to write-ahead logging");
        }
        // With write-ahead logging, NORMAL syncs at checkpoints and not at each commit, which
        // keeps single setting writes cheap.
        if (!Exec(db_, "PRAGMA synchronous = NORMAL")) {
            return fail("cannot set synchronous mode");
        }
    }
    // One transaction, so a file is either blank or fully marked as ours.
    std::string schema =
        "BEGIN IMMEDIATE;"
        "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL,"
        " value) WITHOUT ROWID;"
        "PRAGMA application_id = " +
        std::to_string(kApplicationId) +
        ";"
        "PRAGMA user_version = " +
        std::to_string(kSchemaVersion) + ";COMMIT;";
    // A file already at this version skips the schema and needs no write lock here. A failed query
    // counts as version 0 and so runs it. The value column has no declared type, so SQLite stores
    // each value in the type it was bound with, which Load relies on.
    if (QueryInt(db_, "PRAGMA user_version").value_or(0) != kSchemaVersion && !Exec(db_, schema)) {
        // The script may have stopped after its BEGIN; this ends the transaction it left open.
        Exec(db_, "ROLLBACK");
        return fail("cannot create the settings table");
    }
    auto prepare = [&](const char* sql, Statement& out) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &raw, nullptr) != SQLITE_OK) {
            return false;
        }
        out.reset(raw);
        return true;
    };
    // Prepared after the table exists, since SQLite resolves table names at this point. The upsert
    // serves new and existing keys alike, and the three statements are reused for the life of the
    // store.
    if (!prepare("INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)"
                 " ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                 upsert_) ||
        !prepare("DELETE FROM prefs WHERE key = ?1", delete_) || !prepare("DELETE FROM prefs", deleteAll_)) {
        return fail("cannot prepare statements");
    }
    return true;
}

bool Prefs::Load(std::string* error) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, kind, value FROM prefs", -1, &raw, nullptr) != SQLITE_OK) {
        *error = "Cannot read settings file " + name_ + ": " + ErrorText(db_);
        return false;
    }
    // Owns the statement from here, so it is finalized on each way out of the function.
    Statement select(raw);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        // The explicit byte length keeps zero bytes inside a key, which a plain C string would cut
        // off.
        std::string key(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)),
                        static_cast<size_t>(sqlite3_column_bytes(raw, 0)));
        int64_t kind = sqlite3_column_int64(raw, 1);
        int type = sqlite3_column_type(raw, 2);
        Value value;
        bool valid = false;
        // A row counts only when its kind and its storage type agree; an integer kind holding
        // text, for instance, matches no branch and stays invalid.
        if (kind == static_cast<int64_t>(PrefKind::Int) && type == SQLITE_INTEGER) {
            int64_t v = sqlite3_column_int64(raw, 2);
            // SQLite integers have 64 bits, so the range is checked before the narrowed value is
            // used: 2147483648 makes the row invalid instead of turning into a negative number.
            valid = v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
            value.kind = PrefKind::Int;
            value.i = static_cast<int32_t>(v);
        } else if (kind == static_cast<int64_t>(PrefKind::Float) &&
                   (type == SQLITE_FLOAT || type == SQLITE_INTEGER)) {
            valid = true;
            value.kind = PrefKind::Float;
            value.f = static_cast<float>(sqlite3_column_double(raw, 2));
        } else if (kind == static_cast<int64_t>(PrefKind::Float) && type == SQLITE_TEXT) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 2));
            // The only text accepted for a float is the marker Write stores for NaN.
            valid = text != nullptr && std::string_view(text) == kNotANumber;
            value.kind = PrefKind::Float;
            value.f = std::numeric_limits<float>::quiet_NaN();
        } else if (kind == static_cast<int64_t>(PrefKind::Text) &&
                   (type == SQLITE_TEXT || type == SQLITE_BLOB)) {
            valid = true;
            value.kind = PrefKind::Text;
            const void* data = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(raw, 2))
                                                   : sqlite3_column_blob(raw, 2);
            value.s.assign(static_cast<const char*>(data), static_cast<size_t>(sqlite3_column_bytes(raw, 2)));
        }
        if (!valid) {
            // The row stays in the file untouched; the key reads as absent until it is written again.
            engine::Log::Warning("Ignoring damaged setting " + key + " in " + name_);
            continue;
        }
        cache_[key] = std::move(value);
    }
    // The loop also ends on a read error. Refusing then avoids presenting a partly filled map as
    // the complete settings.
    if (rc != SQLITE_DONE) {
        *error = "Cannot read settings file " + name_ + ": " + ErrorText(db_);
        return false;
    }
    return true;
}

// Shared by saving and deleting. The caller binds the parameters first and changes the cache only
// when this returns true.
bool Prefs::Run(sqlite3_stmt* statement, const std::string& what) {
    int rc = sqlite3_step(statement);
    // Copied before the calls below, which may replace the connection's current error.
    std::string message = rc == SQLITE_DONE ? "" : ErrorText(db_);
    // Reset ends the execution and makes the statement reusable after failure as well. It keeps
    // the bindings, so those are cleared separately.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE) {
        engine::Log::Error("Could not " + what + " in settings file " + name_ + ": " + message);
        ++failedWrites_;
        // The first reason is kept, including one already found by ProbeWritable; later failures
        // only raise the count.
        if (writeError_.empty()) {
            writeError_ = message;
        }
        if (rc == SQLITE_BUSY) {
            sqlite3_busy_timeout(db_, 0);  // as in ProbeWritable: one wait per run, not one per write
        }
        return false;
    }
    return true;
}

void Prefs::Write(const std::string& key, Value value) {
    auto it = cache_.find(key);
    // Avoids a transaction when nothing changes, so callers may set the same value repeatedly at
    // little cost.
    if (it != cache_.end() && it->second == value) {
        return;
    }
    sqlite3_stmt* st = upsert_.get();
    PEBBLE_ASSERT(key.size() < static_cast<size_t>(std::numeric_limits<int>::max()), "key too long");
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    // The enumerator's number goes into the file (Int 0, Float 1, Text 2), so reordering PrefKind
    // would make stored rows unreadable or misread.
    sqlite3_bind_int(st, 2, static_cast<int>(value.kind));
    switch (value.kind) {
        case PrefKind::Int:
            sqlite3_bind_int(st, 3, value.i);
            break;
        case PrefKind::Float:
            if (std::isnan(value.f)) {
                // SQLITE_STATIC lets SQLite use the marker without copying, which holds because
                // the constant lives as long as the program.
                sqlite3_bind_text(st, 3, kNotANumber.data(), static_cast<int>(kNotANumber.size()),
                                  SQLITE_STATIC);
            } else {
                // Each float converts to double exactly, so the narrowing in Load gives back the
                // same value.
                sqlite3_bind_double(st, 3, static_cast<double>(value.f));
            }
            break;
        case PrefKind::Text:
            sqlite3_bind_text64(st, 3, value.s.data(), value.s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
    }
    // The cache mirrors the file: a failed write leaves the old value readable.
    if (Run(st, "save " + key)) {
        cache_[key] = std::move(value);
    }
}

// True for a key of whatever kind, so a getter may still return its default for it.
bool Prefs::HasKey(const std::string& key) const {
    return cache_.count(key) != 0;
}

int32_t Prefs::GetInt(const std::string& key, int32_t defaultValue) const {
    auto it = cache_.find(key);
    return it != cache_.end() && it->second.kind == PrefKind::Int ? it->second.i : defaultValue;
}

float Prefs::GetFloat(const std::string& key, float defaultValue) const {
    auto it = cache_.find(key);
    return it != cache_.end() && it->second.kind == PrefKind::Float ? it->second.f : defaultValue;
}

std::string Prefs::GetString(const std::string& key, const std::string& defaultValue) const {
    auto it = cache_.find(key);
    return it != cache_.end() && it->second.kind == PrefKind::Text ? it->second.s : defaultValue;
}

void Prefs::SetInt(const std::string& key, int32_t value) {
    Value v;
    v.kind = PrefKind::Int;
    v.i = value;
    Write(key, std::move(v));
}

void Prefs::SetFloat(const std::string& key, float value) {
    Value v;
    v.kind = PrefKind::Float;
    v.f = value;
    Write(key, std::move(v));
}

void Prefs::SetString(const std::string& key, const std::string& value) {
    Value v;
    v.kind = PrefKind::Text;
    v.s = value;
    Write(key, std::move(v));
}

void Prefs::DeleteKey(const std::string& key) {
    auto it = cache_.find(key);
    if (it == cache_.end()) {
        return;
    }
    sqlite3_bind_text(delete_.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (Run(delete_.get(), "delete " + key)) {
        // The iterator is still valid because Run does not touch the cache.
        cache_.erase(it);
    }
}

void Prefs::DeleteAll() {
    if (cache_.empty()) {
        return;
    }
    // As with single writes, the cache is emptied only after the file was, so a failed delete
    // leaves the settings readable.
    if (Run(deleteAll_.get(), "delete all settings")) {
        cache_.clear();
    }
}

void Prefs::Save() {
    // PASSIVE copies what it can without waiting for other connections. Busy is therefore no
    // error: what remains stays in the log for a later checkpoint.
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
        engine::Log::Error("Could not flush settings file " + name_ + ": " + ErrorText(db_));
    }
}

std::vector<PrefEntry> Prefs::List() const {
    std::vector<PrefEntry> entries;
    entries.reserve(cache_.size());
    // The map iterates in key order, which gives the list its sorting.
    for (const auto& [key, value] : cache_) {
        switch (value.kind) {
            case PrefKind::Int:
                entries.push_back({key, value.kind, std::to_string(value.i)});
                break;
            case PrefKind::Float:
                entries.push_back({key, value.kind, FormatFloat(value.f)});
                break;
            case PrefKind::Text:
                entries.push_back({key, value.kind, value.s});
                break;
        }
    }
    return entries;
}

bool GetBool(const Prefs& prefs, const std::string& key, bool defaultValue) {
    // Only 1 is true: a stored 2 reads as false even when the default is true. A key of another
    // kind gives the default, because GetInt then returns the 1 or 0 passed in.
    return prefs.GetInt(key, defaultValue ? 1 : 0) == 1;
}

void SetBool(Prefs& prefs, const std::string& key, bool value) {
    prefs.SetInt(key, value ? 1 : 0);
}

std::vector<bool> GetBoolArray(const Prefs& prefs, const std::string& key, int defaultLength,
                               bool defaultValue) {
    if (!prefs.HasKey(key)) {
        // A negative length is raised to 0 first, as converting it to size_t would ask for an
        // enormous vector.
        return std::vector<bool>(static_cast<size_t>(std::max(defaultLength, 0)), defaultValue);
    }
    std::optional<std::vector<uint8_t>> bytes = Base64Decode(prefs.GetString(key));
    // Fewer than 5 bytes cannot hold the tag and the count, and the reads below index them
    // directly.
    if (!bytes || bytes->size() < kBoolArrayHeader) {
        engine::Log::Error("Corrupt preference file for " + key);
        return {};
    }
    if ((*bytes)[0] != kBoolArrayTag) {
        engine::Log::Error(key + " is not a boolean array");
        return {};
    }
    // Each byte is widened to an unsigned 32-bit value before shifting; otherwise it would be
    // promoted to int and the shift by 24 could reach the sign bit. Bytes 44, 1, 0, 0 give 44 +
    // 256 = 300.
    uint32_t raw = uint32_t{(*bytes)[1]} | uint32_t{(*bytes)[2]} << 8 | uint32_t{(*bytes)[3]} << 16 |
                   uint32_t{(*bytes)[4]} << 24;
    auto count = static_cast<int32_t>(raw);
    // A count the text cannot hold would read past the data: treat the value as damaged.
    if (count < 0 || kBoolArrayHeader + (static_cast<size_t>(count) + 7) / 8 > bytes->size()) {
        engine::Log::Error("Corrupt preference file for " + key);
        return {};
    }
    // Ten flags need 5 + (10 + 7) / 8 = 7 bytes to get here; longer data is accepted and the
    // surplus ignored.
    std::vector<bool> flags(static_cast<size_t>(count));
    for (size_t i = 0; i < flags.size(); ++i) {
        // Flag 9 is in byte 5 + 9 / 8 = 6, at bit 9 % 8 = 1.
        flags[i] = ((*bytes)[kBoolArrayHeader + i / 8] >> (i % 8) & 1) != 0;
    }
    return flags;
}

void SetBoolArray(Prefs& prefs, const std::string& key, const std::vector<bool>& values) {
    // The count is read back as a signed 32-bit number, and GetBoolArray rejects negative ones.
    PEBBLE_ASSERT(values.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max()),
                  "too many flags");
    auto count = static_cast<uint32_t>(values.size());
    // Rounds up to whole bytes and starts at zero, so only true flags need setting. The unused
    // bits of the last byte stay 0, so equal lists encode to the same bytes.
    std::vector<uint8_t> bytes(kBoolArrayHeader + (values.size() + 7) / 8, 0);
    bytes[0] = kBoolArrayTag;
    for (size_t b = 0; b < 4; ++b) {
        // Lowest byte first, the order GetBoolArray expects: 300 is stored as 44, 1, 0, 0.
        bytes[1 + b] = static_cast<uint8_t>(count >> (8 * b));
    }
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i]) {
            bytes[kBoolArrayHeader + i / 8] =
                static_cast<uint8_t>(bytes[kBoolArrayHeader + i / 8] | (1u << (i % 8)));
        }
    }
    prefs.SetString(key, Base64Encode(bytes));
}

}  // namespace platform
