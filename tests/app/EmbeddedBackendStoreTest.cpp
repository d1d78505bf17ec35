/*
 * Exercises what PrepareEmbeddedStore does with the built-in server's SQLite file before it is
 * used: a healthy store is copied, a damaged one is set aside and replaced by the copy, and a
 * store with no copy to fall back on, or one that is a symbolic link, is refused. The tests build
 * their state by running the real server through RunOnceAndCredit. Since a start copies the store
 * as it found it, two runs are needed before a copy exists, and that copy lags one credit behind.
 * Balances are then read straight from the files.
 */
#include "app/EmbeddedBackendStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/EmbeddedBackend.h"
#include "tests/platform/TempDir.h"

namespace {

// The sats the store holds for `player`, read straight from the file (-1 when it cannot be read).
int64_t StoredSats(const std::filesystem::path& store, const std::string& player) {
    sqlite3* db = nullptr;
    int64_t amount = -1;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const std::string sql =
            "SELECT amount FROM balances WHERE currency = 'PT' AND player_id = '" + player + "'";
        // When no row matches, amount keeps its -1, so a missing balance looks the same to the
        // caller as an unreadable file.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            amount = sqlite3_column_int64(st, 0);
        }
        // Finalizing a null statement does nothing, so this also covers a failed prepare.
        sqlite3_finalize(st);
    }
    // SQLite normally hands back a handle even when opening fails, so the close stands outside the
    // success branch.
    sqlite3_close(db);
    return amount;
}

// Runs the built-in server on `store` once and credits `sats` to a player.
void RunOnceAndCredit(const std::filesystem::path& store, int64_t sats) {
    app::EmbeddedBackend::Config config;
    config.dbFile = store;
    config.quiet = true;
    std::string error;
    auto server = app::EmbeddedBackend::Start(config, &error);
    // A fatal assertion returns from this helper only; the calling test carries on to its own
    // checks.
    ASSERT_NE(server, nullptr) << error;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
    // The server has the same file open, so wait up to 2000 ms for a lock instead of failing at
    // once.
    sqlite3_busy_timeout(db, 2000);
    // On a second run the row is already there, and ignoring the insert keeps its amount: credits
    // of 70 and then 5 add up to 75.
    EXPECT_EQ(
        sqlite3_exec(db, "INSERT OR IGNORE INTO balances VALUES ('p1', 'PT', 0)", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    ASSERT_TRUE(server->Credit("p1", "PT", sats, "test", &error)) << error;
}

// Overwrites everything past the first page, as a torn write or a bad disk would.
void TearPages(const std::filesystem::path& store) {
    // A leftover write-ahead log could be replayed over the torn pages and undo the damage, so it
    // goes first.
    std::filesystem::remove(store.string() + "-wal");
    std::filesystem::remove(store.string() + "-shm");
    std::string bytes = testutil::ReadFile(store);
    ASSERT_GT(bytes.size(), 8192u);
    for (size_t i = 4096; i < bytes.size(); ++i) {
        // The pattern depends on the position alone, so each run tears the file in the same way;
        // the first byte changed, at 4096, becomes 36.
        bytes[i] = static_cast<char>(i * 13 % 251);
    }
    testutil::WriteFile(store, bytes);
}

// Lists the damaged stores kept in the directory. Their -wal and -shm companions are left out so
// that one damaged store counts as one entry.
std::vector<std::filesystem::path> SetAside(const testutil::TempDir& dir) {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("backend.sqlite.damaged-", 0) == 0 && !name.ends_with("-wal") &&
            !name.ends_with("-shm")) {
            out.push_back(entry.path());
        }
    }
    return out;
}

TEST(EmbeddedStore, EachStartCopiesTheStoreThatPassedItsCheck) {
    testutil::TempDir dir;
    const std::filesystem::path store = dir / "backend.sqlite";
    // Neither store nor copy exists here, which counts as an ordinary first start: usable, and
    // with nothing to report.
    app::StoreCheck fresh = app::PrepareEmbeddedStore(store);
    EXPECT_TRUE(fresh.usable);
    EXPECT_TRUE(fresh.notices.empty());
    EXPECT_FALSE(std::filesystem::exists(app::StoreBackupPath(store))) << "nothing to copy yet";

    RunOnceAndCredit(store, 70);
    RunOnceAndCredit(store, 5);  // its start copied the store holding 70
    EXPECT_EQ(StoredSats(app::StoreBackupPath(store), "p1"), 70);
    EXPECT_EQ(StoredSats(store, "p1"), 75);
}

// Each kind of damage gets a fresh directory and two server runs, so that a copy exists before the
// store is harmed.
TEST(EmbeddedStore, ADamagedStoreIsSetAsideAndTheLastGoodCopyRestored) {
    struct Row {
        const char* name;
        void (*damage)(const std::filesystem::path&);
    };
    for (const Row& row :
         {Row{"torn pages", TearPages},
          Row{"not a database", [](const std::filesystem::path& f) { testutil::WriteFile(f, "garbage\n"); }},
          Row{"missing", [](const std::filesystem::path& f) { std::filesystem::remove(f); }}}) {
        testutil::TempDir dir;
        const std::filesystem::path store = dir / "backend.sqlite";
        RunOnceAndCredit(store, 40);
        RunOnceAndCredit(store, 2);
        // The bytes are taken after the damage but before the check moves the file, for comparison
        // with what was set aside; a removed store gives an empty string.
        const std::string damaged = [&] {
            row.damage(store);
            return std::filesystem::exists(store) ? testutil::ReadFile(store) : std::string();
        }();

        app::StoreCheck check = app::PrepareEmbeddedStore(store);
        ASSERT_TRUE(check.usable) << row.name << ": " << check.refusal;
        ASSERT_EQ(check.notices.size(), 1u) << row.name;
        EXPECT_NE(check.notices[0].find("restored"), std::string::npos) << check.notices[0];
        // The store had reached 42, but the copy dates from the second start, before its credit of
        // 2, so 40 comes back.
        EXPECT_EQ(StoredSats(store, "p1"), 40) << row.name;
        // A store that was removed leaves nothing to set aside.
        if (std::string(row.name) != "missing") {
            std::vector<std::filesystem::path> aside = SetAside(dir);
            ASSERT_EQ(aside.size(), 1u) << row.name;
            EXPECT_EQ(testutil::ReadFile(aside[0]), damaged) << "kept as it was: " << row.name;
            EXPECT_NE(check.notices[0].find(aside[0].string()), std::string::npos) << check.notices[0];
        }
        // The server opens what was restored.
        RunOnceAndCredit(store, 1);
        EXPECT_EQ(StoredSats(store, "p1"), 41) << row.name;
    }
}

TEST(EmbeddedStore, WithoutAGoodCopyTheStoreIsNotUsedAndKeptAside) {
    testutil::TempDir dir;
    const std::filesystem::path store = dir / "backend.sqlite";
    // A single run leaves no copy, because its start found no store to copy.
    RunOnceAndCredit(store, 40);
    TearPages(store);
    const std::string damaged = testutil::ReadFile(store);

    app::StoreCheck check = app::PrepareEmbeddedStore(store);
    EXPECT_FALSE(check.usable);
    EXPECT_NE(check.refusal.find("failed its check"), std::string::npos) << check.refusal;
    EXPECT_NE(check.refusal.find("no copy"), std::string::npos) << check.refusal;
    std::vector<std::filesystem::path> aside = SetAside(dir);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(testutil::ReadFile(aside[0]), damaged);

    // The server refuses the start with that reason instead of opening anything.
    app::EmbeddedBackend::Config config;
    // This second path is given straight to Start, without a call to PrepareEmbeddedStore, to show
    // that Start refuses a bad file by itself and names it.
    config.dbFile = dir / "other.sqlite";
    config.quiet = true;
    testutil::WriteFile(config.dbFile, "garbage\n");
    std::string error;
    EXPECT_EQ(app::EmbeddedBackend::Start(config, &error), nullptr);
    EXPECT_NE(error.find((dir / "other.sqlite").string()), std::string::npos) << error;
}

TEST(EmbeddedStore, ALinkIsRefused) {
    testutil::TempDir dir;
    RunOnceAndCredit(dir / "real.sqlite", 3);
    std::filesystem::create_symlink(dir / "real.sqlite", dir / "backend.sqlite");
    app::StoreCheck check = app::PrepareEmbeddedStore(dir / "backend.sqlite");
    EXPECT_FALSE(check.usable);
    EXPECT_NE(check.refusal.find("symbolic link"), std::string::npos) << check.refusal;
    // The refusal must leave the link in place and write no copy beside it.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "backend.sqlite"));
    EXPECT_FALSE(std::filesystem::exists(dir / "backend.sqlite.backup"));
}

}  // namespace
