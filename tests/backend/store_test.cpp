// The store layer itself: settings of the SQLite connections, and transactions that fail among
// concurrent ones (SQLite commits concurrent writers together, so a failure must stay contained).
#include <filesystem>
#include <thread>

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

}  // namespace
}  // namespace pebble::test
