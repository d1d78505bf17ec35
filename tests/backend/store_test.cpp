// The store layer itself: settings of the SQLite connections, and transactions that fail among
// concurrent ones (SQLite commits concurrent writers together, so a failure must stay contained).
#include <filesystem>
#include <thread>

#include "backend/core/log.h"
#include "backend/store/database.h"
#include "test_server.h"

namespace pebble::test {
namespace {

class StoreLayerTest : public ::testing::TestWithParam<StoreKind> {};

TEST_P(StoreLayerTest, AFailedTransactionAmongConcurrentOnesChangesNothing) {
    const std::string url = FreshDatabaseUrl(GetParam());
    if (url.empty())
        GTEST_SKIP() << "PostgreSQL test cluster not available";
    auto db = OpenDatabase(url, false, 4);
    ASSERT_TRUE(db.ok()) << db.error().message;
    Database& d = **db;
    ASSERT_TRUE(d.Transact(TxKind::Write, [](Tx& tx) -> Status {
                     tx.Exec("CREATE TABLE t (k BIGINT PRIMARY KEY, v BIGINT NOT NULL)");
                     return Ok();
                 }).ok());
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 40; ++i) {
        threads.emplace_back([&, i] {
            Status st = d.Transact(TxKind::Write, [&](Tx& tx) -> Status {
                tx.Exec("INSERT INTO t (k, v) VALUES (?, ?)", {int64_t{i}, int64_t{i}});
                if (i % 4 == 1)
                    return Fail(ErrorCode::Conflict, "refused after writing");
                if (i % 4 == 2)
                    tx.Exec("INSERT INTO t (k, v) VALUES (?, ?)", {int64_t{i}, int64_t{0}});  // duplicate key
                if (i % 4 == 3)
                    throw std::runtime_error("a fault in the body");
                return Ok();
            });
            if (st.ok())
                ++ok;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 10);
    auto rows =
        TransactValue<std::vector<int64_t>>(d, TxKind::Read, [](Tx& tx) -> Result<std::vector<int64_t>> {
            std::vector<int64_t> keys;
            for (const Row& r : tx.Exec("SELECT k FROM t ORDER BY k").rows)
                keys.push_back(r.Int(0));
            return keys;
        });
    ASSERT_TRUE(rows.ok());
    std::vector<int64_t> expect;
    for (int64_t i = 0; i < 40; i += 4)
        expect.push_back(i);
    EXPECT_EQ(*rows, expect);
    if (url.rfind("sqlite:", 0) == 0)
        std::filesystem::remove(url.substr(7));
}

// On PostgreSQL a transaction's BEGIN goes out together with its first statement; when that
// statement fails, or a body runs none, the connection must come back ready for the next one.
TEST_P(StoreLayerTest, ATransactionWhoseFirstStatementFailsLeavesItsConnectionUsable) {
    const std::string url = FreshDatabaseUrl(GetParam());
    if (url.empty())
        GTEST_SKIP() << "PostgreSQL test cluster not available";
    auto db = OpenDatabase(url, false, 1);  // one connection: every transaction reuses it
    ASSERT_TRUE(db.ok()) << db.error().message;
    Database& d = **db;
    auto write = [&](int64_t k) {
        return d.Transact(TxKind::Write, [&](Tx& tx) -> Status {
            tx.Exec("INSERT INTO t (k) VALUES (?)", {k});
            tx.Exec("INSERT INTO t (k) VALUES (?)", {k + 1000});
            return Ok();
        });
    };
    ASSERT_TRUE(d.Transact(TxKind::Write, [](Tx& tx) -> Status {
                     tx.Exec("CREATE TABLE t (k BIGINT PRIMARY KEY)");
                     return Ok();
                 }).ok());
    EXPECT_TRUE(write(1).ok());
    EXPECT_FALSE(write(1).ok());                                            // the first statement fails
    EXPECT_TRUE(d.Transact(TxKind::Write, [](Tx&) { return Ok(); }).ok());  // no statement at all
    EXPECT_FALSE(d.Transact(TxKind::Read, [](Tx& tx) -> Status {
                      tx.Exec("SELECT no_such_column FROM t");
                      return Ok();
                  }).ok());
    EXPECT_TRUE(write(2).ok());
    auto count = TransactValue<int64_t>(d, TxKind::Statement, [](Tx& tx) -> Result<int64_t> {
        return tx.Exec("SELECT COUNT(*) FROM t").rows.at(0).Int(0);
    });
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count, 4);
    if (url.rfind("sqlite:", 0) == 0)
        std::filesystem::remove(url.substr(7));
}

// A conflict is retried a few times, and each retry gives its connection back first: with one
// connection, another transaction runs between two tries (were it held, the second try would wait
// for a transaction that waits for it). One that keeps conflicting ends with its reason in the log.
TEST_P(StoreLayerTest, AConflictIsRetriedAFewTimesWithoutHoldingItsConnection) {
    const std::string url = FreshDatabaseUrl(GetParam());
    if (url.empty())
        GTEST_SKIP() << "PostgreSQL test cluster not available";
    auto db = OpenDatabase(url, false, 1);
    ASSERT_TRUE(db.ok()) << db.error().message;
    Database& d = **db;
    const TxKind kind = GetParam() == StoreKind::Postgres ? TxKind::Write : TxKind::Read;
    std::atomic<bool> other_done{false};
    std::thread other;
    int tries = 0;
    Status st = d.Transact(kind, [&](Tx& tx) -> Status {
        tx.Exec("SELECT 1");
        if (++tries == 1) {
            other = std::thread([&] {
                EXPECT_TRUE(d.Transact(TxKind::Read, [](Tx& t) -> Status {
                                 t.Exec("SELECT 2");
                                 return Ok();
                             }).ok());
                other_done = true;
            });
            throw StoreError("a concurrent transaction won", true);
        }
        return Ok();
    });
    other.join();
    EXPECT_TRUE(st.ok());
    EXPECT_EQ(tries, 2);
    EXPECT_TRUE(other_done.load());

    std::vector<std::string> lines;
    Log::SetSink([&](LogLevel, const std::string& line) { lines.push_back(line); });
    tries = 0;
    st = d.Transact(kind, [&](Tx&) -> Status {
        ++tries;
        throw StoreError("deadlock detected", true);
    });
    Log::SetSink({});
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(tries, 5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "store error: deadlock detected (gave up after 5 tries)");
    if (url.rfind("sqlite:", 0) == 0)
        std::filesystem::remove(url.substr(7));
}

// A failed statement's line carries the store's own reason.
TEST_P(StoreLayerTest, AStoreErrorLineCarriesTheServersMessage) {
    const std::string url = FreshDatabaseUrl(GetParam());
    if (url.empty())
        GTEST_SKIP() << "PostgreSQL test cluster not available";
    auto db = OpenDatabase(url, false, 1);
    ASSERT_TRUE(db.ok()) << db.error().message;
    std::vector<std::string> lines;
    Log::SetSink([&](LogLevel, const std::string& line) { lines.push_back(line); });
    Status st = (*db)->Transact(TxKind::Read, [](Tx& tx) -> Status {
        tx.Exec("SELECT * FROM no_such_table");
        return Ok();
    });
    Log::SetSink({});
    EXPECT_FALSE(st.ok());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no_such_table"), std::string::npos) << lines[0];
    if (url.rfind("sqlite:", 0) == 0)
        std::filesystem::remove(url.substr(7));
}

// A write body that starts another write would wait for itself (SQLite's writer) or hold two
// connections (PostgreSQL): a programming error, stopped at once on either store.
TEST_P(StoreLayerTest, AWriteInsideAWriteBodyIsAProgrammingError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string url = FreshDatabaseUrl(GetParam());
    if (url.empty())
        GTEST_SKIP() << "PostgreSQL test cluster not available";
    EXPECT_DEATH(
        {
            auto db = OpenDatabase(url, false, 2);
            Database& d = **db;
            (void)d.Transact(TxKind::Write, [&](Tx&) -> Status {
                return d.Transact(TxKind::Write, [](Tx&) { return Ok(); });
            });
        },
        "must not start another write transaction");
    if (url.rfind("sqlite:", 0) == 0)
        std::filesystem::remove(url.substr(7));
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreLayerTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         StoreName);

TEST(SqliteStoreTest, DurabilitySetsTheSynchronousMode) {
    for (const auto& [full, expect] : {std::pair{false, 1}, std::pair{true, 2}}) {
        const std::string url = FreshDatabaseUrl(StoreKind::Sqlite);
        auto db = OpenDatabase(url, full, 1);
        ASSERT_TRUE(db.ok());
        auto mode = TransactValue<int64_t>(**db, TxKind::Read, [](Tx& tx) -> Result<int64_t> {
            return tx.Exec("PRAGMA synchronous").rows.at(0).Int(0);
        });
        ASSERT_TRUE(mode.ok());
        EXPECT_EQ(*mode, expect) << (full ? "full" : "normal");
        auto journal = TransactValue<std::string>(**db, TxKind::Read, [](Tx& tx) -> Result<std::string> {
            return tx.Exec("PRAGMA journal_mode").rows.at(0).Text(0);
        });
        EXPECT_EQ(*journal, "wal");
        db.value().reset();
        std::filesystem::remove(url.substr(7));
    }
}

TEST(PostgresStoreTest, AFailedConnectionSaysWhy) {
    std::vector<std::string> lines;
    Log::SetSink([&](LogLevel, const std::string& line) { lines.push_back(line); });
    // Port 1 on loopback: nothing listens there.
    auto db = OpenDatabase("postgresql://nobody@127.0.0.1:1/none?connect_timeout=2", false, 1);
    Log::SetSink({});
    EXPECT_FALSE(db.ok());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("postgresql connect failed: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("127.0.0.1"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace pebble::test
