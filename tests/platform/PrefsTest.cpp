/*
 * Checks the SQLite-backed key-value store behind platform::Prefs: typed reads and writes, what
 * reaches the disk, and how files that cannot be used are treated. Simple value tests run in
 * memory; the others open a store in a temporary directory, often close and reopen it, and use a
 * second raw connection to look at the database, damage it or lock it. Refusal tests keep the
 * file's original bytes and compare them afterwards. Two ways of opening are set against each
 * other: Open leaves a refused file untouched, while OpenOrSetAside moves a damaged one away and
 * begins a new store.
 */
#include "platform/Prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "engine/Log.h"
#include "tests/platform/TempDir.h"

namespace {

using platform::PrefKind;
using platform::Prefs;

// Reports the error text when opening fails but still returns the null pointer. It uses EXPECT
// because gtest's ASSERT macros work only in functions that return void.
std::unique_ptr<Prefs> OpenOrFail(const std::filesystem::path& file) {
    std::string error;
    auto prefs = Prefs::Open(file, &error);
    EXPECT_NE(prefs, nullptr) << error;
    return prefs;
}

// A second connection to the same file, to see what actually reached the database.
class Observer {
  public:
    // sqlite3_open creates a missing file, so an observer belongs after the store has been opened,
    // or it would be the one to create the database.
    explicit Observer(const std::filesystem::path& file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
    }
    ~Observer() { sqlite3_close(db_); }
    // Gives the first column of the first row, or -1 when there is no row, so -1 is no use as an
    // expected value. The statement has to be finalized before the destructor runs, since
    // sqlite3_close refuses to close a connection that still has statements.
    int64_t QueryInt(const char* sql) const {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return v;
    }
    // sqlite3_exec runs every statement in the text, separated by semicolons, so one call can set
    // up a table and several triggers.
    void Exec(const char* sql) { EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK); }

  private:
    sqlite3* db_ = nullptr;
};

TEST(Prefs, ReadsBackEachKindAndAbsentKeysGiveTheDefault) {
    auto prefs = Prefs::OpenInMemory();
    prefs->SetInt("i", -7);
    prefs->SetFloat("f", 0.1f);
    prefs->SetString("s", "héllo");
    EXPECT_EQ(prefs->GetInt("i"), -7);
    // The comparison is exact, not approximate: a float has to come back bit for bit, even one
    // like 0.1f that has no exact binary form.
    EXPECT_EQ(prefs->GetFloat("f"), 0.1f);
    EXPECT_EQ(prefs->GetString("s"), "héllo");
    EXPECT_FALSE(prefs->HasKey("missing"));
    EXPECT_EQ(prefs->GetInt("missing"), 0);
    EXPECT_EQ(prefs->GetInt("missing", 42), 42);
    EXPECT_EQ(prefs->GetFloat("missing"), 0.0f);
    EXPECT_EQ(prefs->GetString("missing", "d"), "d");
}

TEST(Prefs, KeysAreCaseSensitive) {
    auto prefs = Prefs::OpenInMemory();
    prefs->SetInt("totalCoins", 5);
    prefs->SetInt("TotalCoins", 9);
    EXPECT_EQ(prefs->GetInt("totalCoins"), 5);
    EXPECT_EQ(prefs->GetInt("TotalCoins"), 9);
    EXPECT_FALSE(prefs->HasKey("TOTALCOINS"));
}

// Kinds are never converted on reading: the int 3 is not given out as 3.0, nor the text "7" as 7.
// The defaults passed here differ from the stored values, so a conversion would show.
TEST(Prefs, ReadingAnotherKindGivesTheReadersDefault) {
    auto prefs = Prefs::OpenInMemory();
    prefs->SetInt("int", 3);
    prefs->SetFloat("float", 2.5f);
    prefs->SetString("text", "7");
    EXPECT_EQ(prefs->GetFloat("int", -1.0f), -1.0f);
    EXPECT_EQ(prefs->GetString("int", "d"), "d");
    EXPECT_EQ(prefs->GetInt("float", -1), -1);
    EXPECT_EQ(prefs->GetString("float", "d"), "d");
    EXPECT_EQ(prefs->GetInt("text", -1), -1);
    EXPECT_EQ(prefs->GetFloat("text", -1.0f), -1.0f);
    // A write of another kind replaces the value and its kind.
    prefs->SetString("int", "now text");
    EXPECT_EQ(prefs->GetInt("int", -1), -1);
    EXPECT_EQ(prefs->GetString("int"), "now text");
}

TEST(Prefs, DeleteKeyAndDeleteAll) {
    auto prefs = Prefs::OpenInMemory();
    prefs->SetInt("a", 1);
    prefs->SetInt("b", 2);
    prefs->DeleteKey("a");
    // Deleting a key that does not exist is allowed and leaves the other keys alone.
    prefs->DeleteKey("never there");
    EXPECT_FALSE(prefs->HasKey("a"));
    EXPECT_TRUE(prefs->HasKey("b"));
    prefs->DeleteAll();
    EXPECT_FALSE(prefs->HasKey("b"));
    EXPECT_TRUE(prefs->List().empty());
}

TEST(Prefs, ListIsSortedByKeyWithFloatsInShortestForm) {
    auto prefs = Prefs::OpenInMemory();
    prefs->SetString("b", "x y");
    prefs->SetFloat("a", 0.1f);
    // The upper-case key checks the sort order: "C" comes before "a" because keys compare by byte
    // value, not alphabetically without regard to case.
    prefs->SetInt("C", std::numeric_limits<int32_t>::min());
    prefs->SetFloat("d", 1e10f);
    auto entries = prefs->List();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].key, "C");
    EXPECT_EQ(entries[0].kind, PrefKind::Int);
    EXPECT_EQ(entries[0].value, "-2147483648");
    EXPECT_EQ(entries[1].key, "a");
    EXPECT_EQ(entries[1].kind, PrefKind::Float);
    // As a double, 0.1f is about 0.10000000149; the list shows the shortest text that still reads
    // back as the same float.
    EXPECT_EQ(entries[1].value, "0.1");
    EXPECT_EQ(entries[2].value, "x y");
    EXPECT_EQ(entries[2].kind, PrefKind::Text);
    EXPECT_EQ(entries[3].value, "1e+10");
}

TEST(Prefs, ValuesSurviveReopeningExactly) {
    testutil::TempDir dir;
    {
        // The inner scope destroys the store, so the values read below come from the file and not
        // from memory.
        auto prefs = OpenOrFail(dir / "prefs.sqlite");
        prefs->SetInt("i", std::numeric_limits<int32_t>::max());
        // This is the next float after 1, about 1.00000012, which a text of six digits would turn
        // back into 1.
        prefs->SetFloat("f", std::nextafter(1.0f, 2.0f));
        // The explicit length 3 keeps the zero byte in the middle; storing the text as a C string
        // would cut it to "a".
        prefs->SetString("s", std::string("a\0b", 3));
        prefs->SetInt("gone", 1);
        prefs->DeleteKey("gone");
    }
    auto prefs = OpenOrFail(dir / "prefs.sqlite");
    EXPECT_EQ(prefs->GetInt("i"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(prefs->GetFloat("f"), std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(prefs->GetString("s"), std::string("a\0b", 3));
    EXPECT_FALSE(prefs->HasKey("gone"));
}

TEST(Prefs, NotANumberSurvivesReopening) {
    testutil::TempDir dir;
    {
        auto prefs = OpenOrFail(dir / "prefs.sqlite");
        // SQLite turns a NaN bound as a double into NULL, so this value is easily lost on the way
        // to the file. The default 1.0 passed on reading would reveal that, and isnan is needed
        // because NaN equals nothing, itself included.
        prefs->SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
        prefs->SetFloat("inf", -std::numeric_limits<float>::infinity());
    }
    auto prefs = OpenOrFail(dir / "prefs.sqlite");
    EXPECT_TRUE(std::isnan(prefs->GetFloat("nan", 1.0f)));
    EXPECT_EQ(prefs->GetFloat("inf"), -std::numeric_limits<float>::infinity());
}

TEST(Prefs, UsesWriteAheadLogging) {
    testutil::TempDir dir;
    auto prefs = OpenOrFail(dir / "prefs.sqlite");
    Observer observer(dir / "prefs.sqlite");
    // The journal mode is a text, so the query compares it inside SQL and yields 1 or 0 for
    // QueryInt. Write-ahead mode is recorded in the database file, which is why a second
    // connection can see it.
    EXPECT_EQ(observer.QueryInt("SELECT journal_mode = 'wal' FROM pragma_journal_mode"), 1);
}

TEST(Prefs, WritingTheValueAKeyHoldsWritesNothing) {
    testutil::TempDir dir;
    auto prefs = OpenOrFail(dir / "prefs.sqlite");
    prefs->SetInt("i", 1);
    prefs->SetFloat("f", 1.5f);
    prefs->SetString("s", "x");
    // SQLite itself skips rewriting identical rows on disk, so count the statements with triggers.
    Observer observer(dir / "prefs.sqlite");
    // The triggers are added after the first three writes, so the counter starts at 0 and counts
    // only what follows. Each inserted, updated or deleted row adds one.
    observer.Exec(
        "CREATE TABLE writes (n INTEGER); INSERT INTO writes VALUES (0);"
        "CREATE TRIGGER w1 AFTER INSERT ON prefs BEGIN UPDATE writes SET n = n + 1; END;"
        "CREATE TRIGGER w2 AFTER UPDATE ON prefs BEGIN UPDATE writes SET n = n + 1; END;"
        "CREATE TRIGGER w3 AFTER DELETE ON prefs BEGIN UPDATE writes SET n = n + 1; END;");
    auto writes = [&] { return observer.QueryInt("SELECT n FROM writes"); };
    prefs->SetInt("i", 1);
    prefs->SetFloat("f", 1.5f);
    prefs->SetString("s", "x");
    prefs->DeleteKey("absent");
    EXPECT_EQ(writes(), 0);
    // A real change must cost exactly one row operation; a delete followed by an insert would
    // count as 2.
    prefs->SetInt("i", 2);
    EXPECT_EQ(writes(), 1);
    // The same number as another kind is a change of kind, so it is written.
    prefs->SetFloat("i", 2.0f);
    EXPECT_EQ(writes(), 2);
}

TEST(Prefs, AWriteSurvivesTheProcessBeingKilledRightAfterIt) {
    testutil::TempDir dir;
    std::filesystem::path file = dir / "prefs.sqlite";
    // The temporary store is closed at the end of this statement, before the fork, because an
    // SQLite connection must not be carried into a child process.
    OpenOrFail(file)->SetInt("before", 1);  // an existing WAL file, as after a normal session
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must never return from this block: it would go on running the remaining tests, and
    // its copy of dir would delete the directory the parent still needs. The exit codes 3 and 4
    // tell a failed open from a kill that did not work.
    if (child == 0) {
        std::string error;
        auto prefs = Prefs::Open(file, &error);
        if (!prefs) {
            _exit(3);
        }
        prefs->SetInt("Levels", 12);
        prefs->SetString("state", "pending");
        // SIGKILL cannot be caught, so no destructor or closing step runs. Whatever the parent
        // finds was handed over by the Set calls themselves.
        kill(getpid(), SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The message is built only when the child exited normally, which is when WEXITSTATUS has a
    // meaning.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    auto prefs = OpenOrFail(file);
    EXPECT_EQ(prefs->GetInt("before"), 1);
    EXPECT_EQ(prefs->GetInt("Levels"), 12);
    EXPECT_EQ(prefs->GetString("state"), "pending");
}

TEST(Prefs, SaveFoldsTheLogIntoTheMainFile) {
    testutil::TempDir dir;
    auto prefs = OpenOrFail(dir / "prefs.sqlite");
    prefs->SetString("TargetDate", "2024-01-01 10:00:00");
    prefs->Save();
    Observer observer(dir / "prefs.sqlite");
    EXPECT_EQ(observer.QueryInt("SELECT count(*) FROM prefs WHERE key = 'TargetDate'"), 1);
}

// One file that Open must refuse: make writes it and returns its bytes for the later comparison,
// and message is a part of the expected error text.
struct RefusedFile {
    const char* name;
    std::string (*make)(const std::filesystem::path& file);
    const char* message;
};

std::string MakeForeignDatabase(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(
        db, "CREATE TABLE accounts (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO accounts VALUES (1, 'a')",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return testutil::ReadFile(file);
}

// The table carries the store's own name and similar columns, yet the file must still count as
// foreign. A matching table name is not enough to claim a database.
std::string MakeForeignDatabaseWithOurTableName(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE prefs (key TEXT, kind INTEGER, value)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return testutil::ReadFile(file);
}

std::string MakeTextFile(const std::filesystem::path& file) {
    testutil::WriteFile(file, "coins=100\n");
    return testutil::ReadFile(file);
}

std::string MakeLargeBinaryFile(const std::filesystem::path& file) {
    std::string bytes(8192, '\0');
    // The formula gives the same bytes on every run, starting 0, 31, 62, so the file cannot begin
    // with SQLite's header text.
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 31 % 251);
    }
    testutil::WriteFile(file, bytes);
    return bytes;
}

class RefusesFilesThatAreNotOurs : public testing::TestWithParam<RefusedFile> {};

// The bytes must be unchanged and no -wal file may appear, so the store has to recognize a foreign
// file before it switches on write-ahead logging or creates its table.
TEST_P(RefusesFilesThatAreNotOurs, WithAMessageNamingTheFileAndLeavesItAlone) {
    testutil::TempDir dir;
    std::filesystem::path file = dir / "prefs.sqlite";
    std::string original = GetParam().make(file);
    std::string error;
    EXPECT_EQ(Prefs::Open(file, &error), nullptr);
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
    EXPECT_EQ(testutil::ReadFile(file), original);
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
}

// The last argument turns each row's name into part of the test name, where gtest accepts only
// letters, digits and underscores; hence names without spaces.
INSTANTIATE_TEST_SUITE_P(
    Prefs, RefusesFilesThatAreNotOurs,
    testing::Values(RefusedFile{"ForeignDatabase", MakeForeignDatabase, "another program"},
                    RefusedFile{"ForeignTableNamedLikeOurs", MakeForeignDatabaseWithOurTableName,
                                "another program"},
                    RefusedFile{"TextFile", MakeTextFile, "not an SQLite database"},
                    RefusedFile{"BinaryFile", MakeLargeBinaryFile, "not an SQLite database"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Prefs, OpenFailsClearlyWhenTheFileCannotBeCreated) {
    testutil::TempDir dir;
    // Only the file itself may be created on opening; a missing parent directory is an error and
    // stays missing.
    std::filesystem::path file = dir / "no such dir" / "prefs.sqlite";
    std::string error;
    EXPECT_EQ(Prefs::Open(file, &error), nullptr);
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "no such dir"));
}

// A store whose pages were overwritten behind SQLite's back: the header still reads as SQLite.
std::string MakeStoreWithTornPages(const std::filesystem::path& file) {
    {
        auto prefs = OpenOrFail(file);
        // 200 values of 100 characters make at least 20000 bytes, well over the 8192 checked
        // below, so the damage is sure to hit pages that hold rows.
        for (int i = 0; i < 200; ++i) {
            prefs->SetString("key" + std::to_string(i), std::string(100, 'v'));
        }
        // Without this the rows could still be in the write-ahead log, and the bytes read from the
        // main file would lack them.
        prefs->Save();
    }
    std::string bytes = testutil::ReadFile(file);
    EXPECT_GT(bytes.size(), 8192u);
    // The first 4096 bytes stay as they are. They include the 100-byte header, so the file passes
    // as SQLite and the damage shows only when later pages are read.
    for (size_t i = 4096; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 % 253);
    }
    // A log left beside the file could supply good copies of the overwritten pages and hide the
    // damage.
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
    testutil::WriteFile(file, bytes);
    return bytes;
}

// SQLite itself takes a file of zero length for a new, empty database, so this case has to be
// noticed by the store.
std::string MakeEmptyFile(const std::filesystem::path& file) {
    testutil::WriteFile(file, "");
    return "";
}

TEST(Prefs, ADamagedStoreIsSetAsideAndANewOneBegun) {
    struct Row {
        const char* name;
        std::string (*make)(const std::filesystem::path&);
        const char* reason;
    };
    for (const Row& row :
         {Row{"empty", MakeEmptyFile, "it is empty"}, Row{"text", MakeTextFile, "not an SQLite database"},
          Row{"binary", MakeLargeBinaryFile, "not an SQLite database"},
          Row{"torn pages", MakeStoreWithTornPages, "damaged"}}) {
        testutil::TempDir dir;
        const std::filesystem::path file = dir / "prefs.sqlite";
        const std::string original = row.make(file);
        std::string error;
        // The start value is one the test does not expect, so Damaged afterwards proves that Open
        // set it.
        platform::PrefsRefusal refusal = platform::PrefsRefusal::Unusable;
        EXPECT_EQ(Prefs::Open(file, &error, &refusal), nullptr) << row.name;
        EXPECT_EQ(refusal, platform::PrefsRefusal::Damaged) << row.name << ": " << error;
        EXPECT_EQ(testutil::ReadFile(file), original) << "Open alone leaves it as it was: " << row.name;

        std::string notice;
        // Open has just refused this same file. Now the file is moved away under a new name and an
        // empty, writable store takes its place.
        auto prefs = Prefs::OpenOrSetAside(file, &notice, &error);
        ASSERT_NE(prefs, nullptr) << row.name << ": " << error;
        EXPECT_NE(notice.find(row.reason), std::string::npos) << row.name << ": " << notice;
        EXPECT_TRUE(prefs->List().empty());
        EXPECT_TRUE(prefs->writeError().empty()) << prefs->writeError();
        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            const std::string name = entry.path().filename().string();
            // rfind with position 0 tests for a prefix. The -wal and -shm companions may carry the
            // same prefix and are left out, so that just the main file is counted.
            if (name.rfind("prefs.sqlite.damaged-", 0) == 0 && !name.ends_with("-wal") &&
                !name.ends_with("-shm")) {
                aside.push_back(entry.path());
            }
        }
        ASSERT_EQ(aside.size(), 1u) << row.name;
        EXPECT_EQ(testutil::ReadFile(aside[0]), original) << row.name;
        EXPECT_NE(notice.find(aside[0].string()), std::string::npos) << notice;
    }
}

TEST(Prefs, AnotherProgramsDatabaseIsNotSetAside) {
    testutil::TempDir dir;
    const std::filesystem::path file = dir / "prefs.sqlite";
    const std::string original = MakeForeignDatabase(file);
    std::string notice, error;
    // A foreign database is refused, not treated as damage: the caller gets null and an error, the
    // notice stays empty and the file keeps its place.
    EXPECT_EQ(Prefs::OpenOrSetAside(file, &notice, &error), nullptr);
    EXPECT_NE(error.find("another program"), std::string::npos) << error;
    EXPECT_EQ(testutil::ReadFile(file), original);
    EXPECT_TRUE(notice.empty());
}

TEST(Prefs, ALinkIsNotFollowed) {
    testutil::TempDir dir;
    OpenOrFail(dir / "real.sqlite")->SetInt("Levels", 3);
    // The link points to a perfectly good store, so the refusal can come only from its being a
    // link. The link must also not be moved aside.
    std::filesystem::create_symlink(dir / "real.sqlite", dir / "prefs.sqlite");
    std::string notice, error;
    EXPECT_EQ(Prefs::OpenOrSetAside(dir / "prefs.sqlite", &notice, &error), nullptr);
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "prefs.sqlite"));
}

TEST(Prefs, AStoreThatCannotBeWrittenSaysSoAtOpenAndCountsWhatItLost) {
    testutil::TempDir dir;
    OpenOrFail(dir / "prefs.sqlite")->SetInt("coins", 10);
    // Another program holds the store's write lock for the whole run.
    Observer holder(dir / "prefs.sqlite");
    // BEGIN IMMEDIATE takes the write lock at once without writing anything. In write-ahead mode
    // others can still read, which is why the store opens and finds coins at 10.
    holder.Exec("BEGIN IMMEDIATE");
    auto prefs = OpenOrFail(dir / "prefs.sqlite");
    EXPECT_NE(prefs->writeError().find("locked"), std::string::npos) << prefs->writeError();
    EXPECT_EQ(prefs->GetInt("coins"), 10);
    prefs->SetInt("coins", 20);
    prefs->SetInt("Levels", 2);
    // Each failed Set is counted by itself. After the rollback a newly opened store can write
    // again and reports no error.
    EXPECT_EQ(prefs->failedWrites(), 2);
    holder.Exec("ROLLBACK");
    EXPECT_TRUE(OpenOrFail(dir / "prefs.sqlite")->writeError().empty());
}

TEST(Prefs, SkipsDamagedRowsWithAWarningAndKeepsTheRest) {
    testutil::TempDir dir;
    OpenOrFail(dir / "prefs.sqlite")->SetInt("good", 1);
    {
        Observer observer(dir / "prefs.sqlite");
        // Each row is wrong in its own way: 9999999999 does not fit an int32, 'abc' is no number
        // for kind 0 or kind 1, and 7 is not a known kind.
        observer.Exec(
            "INSERT INTO prefs VALUES ('huge', 0, 9999999999), ('wrongtype', 0, 'abc'), ('badkind', 7, 1),"
            " ('textfloat', 1, 'abc')");
    }
    // The capture has to begin before the store is opened, or warnings given while loading would
    // be missed. One line per key is expected, so the HasKey calls must not warn again.
    engine::LogCapture log;
    auto prefs = OpenOrFail(dir / "prefs.sqlite");
    EXPECT_EQ(prefs->GetInt("good"), 1);
    for (const char* key : {"huge", "wrongtype", "badkind", "textfloat"}) {
        EXPECT_FALSE(prefs->HasKey(key)) << key;
        EXPECT_EQ(log.CountContaining(std::string("Ignoring damaged setting ") + key), 1) << key;
    }
}

TEST(Prefs, AFailedWriteIsLoggedAndTheOldValueStays) {
    testutil::TempDir dir;
    auto prefs = OpenOrFail(dir / "prefs.sqlite");
    prefs->SetInt("coins", 10);
    Observer observer(dir / "prefs.sqlite");
    // The trigger lets inserts through and aborts updates, so it works only because coins is
    // already in the table. RAISE(ABORT) undoes the statement and passes its text on as the error
    // message.
    observer.Exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON prefs BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    engine::LogCapture log;
    prefs->SetInt("coins", 20);
    // The value in memory must not run ahead of the file: after the failed write, readers still
    // get 10.
    EXPECT_EQ(prefs->GetInt("coins"), 10);
    EXPECT_EQ(prefs->failedWrites(), 1);
    EXPECT_NE(prefs->writeError().find("disk says no"), std::string::npos) << prefs->writeError();
    EXPECT_EQ(log.CountContaining("disk says no"), 1);
    EXPECT_EQ(log.CountContaining("coins"), 1);
}

}  // namespace
