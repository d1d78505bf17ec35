// Board ranks from the entry counts against a ranking sorted by brute force, on both stores.
#include <algorithm>
#include <chrono>
#include <future>
#include <latch>
#include <random>
#include <thread>

#include "backend/cli/admin_seed.h"
#include "backend/core/calendar.h"
#include "backend/model/accounts.h"
#include "backend/model/leaderboards.h"
#include "backend/model/leaderboards_rank.h"
#include "test_server.h"

namespace pebble::test {
namespace {

// One row of the expected ranking. Its zero-based index in the vector is the position the board
// must report, so no position is stored.
struct Truth {
    std::string player_id;
    int64_t value = 0;
};

class BoardRankingTest : public StoreTest {
  protected:
    Database& db() { return *srv().services().db; }
    const BoardSettings& Board(const std::string& name) { return *srv().services().settings.FindBoard(name); }
    // The period the test clock stands in now; PeriodId is given seconds, hence the division. The
    // checks read entries of this period alone, so a row stored under another period is never
    // compared.
    int64_t Period(const std::string& name) {
        return PeriodId(Board(name).reset, srv().clock.NowMs() / 1000);
    }

    // Every entry of the board period, in the board's order, sorted here.
    std::vector<Truth> BruteForce(const std::string& board) {
        // Truth has no reached_at because only the sort needs it.
        struct Raw {
            std::string id;
            int64_t value, reached;
        };
        std::vector<Raw> raw;
        db().Transact(TxKind::Read, [&](Tx& tx) -> Status {
            for (const Row& r :
                 tx.Exec("SELECT player_id, value, reached_at FROM stats WHERE name = ? AND period = ?",
                         {board, Period(board)})
                     .rows)
                raw.push_back(Raw{r.Text(0), r.Int(1), r.Int(2)});
            return Ok();
        });
        // The higher value comes first, then the earlier reached_at, then the smaller id: 70
        // reached at second 5 stands before 70 reached at second 9, and both stand after a 71. The
        // id as last key leaves no two players equal, so the result doesn't depend on the order
        // the rows were read in.
        std::sort(raw.begin(), raw.end(), [](const Raw& a, const Raw& b) {
            if (a.value != b.value)
                return a.value > b.value;
            if (a.reached != b.reached)
                return a.reached < b.reached;
            return a.id < b.id;
        });
        std::vector<Truth> out;
        for (const Raw& r : raw)
            out.push_back(Truth{r.id, r.value});
        return out;
    }

    // The players on a board, in the store's order.
    std::vector<std::string> PlayersOf(const std::string& board) {
        // There is no period filter, so a player with entries in two periods would be listed
        // twice. The tests that hand each player to one writer check the size of this list first.
        std::vector<std::string> players;
        db().Transact(TxKind::Read, [&](Tx& tx) -> Status {
            for (const Row& r : tx.Exec("SELECT player_id FROM stats WHERE name = ?", {board}).rows)
                players.push_back(r.Text(0));
            return Ok();
        });
        return players;
    }

    // Checks every position and around-me window (and pages from several starts) of one board.
    void ExpectMatches(const std::string& board, size_t stride) {
        // The truth is read in its own transaction and the board in a later one, so no writer may
        // be running while this method works.
        const std::vector<Truth> truth = BruteForce(board);
        const int64_t n = static_cast<int64_t>(truth.size());
        const int64_t period = Period(board);
        // Compares one page with the slice of the truth that starts at the same position. A start
        // past the end must give an empty page: with n = 480 and start = 485, end is 480 and the
        // expected size is max(0, -5) = 0. ASSERT_EQ leaves only this lambda, so the callers have
        // to look for a fatal failure themselves.
        auto expect_page = [&](const std::vector<BoardEntry>& got, int64_t start, int64_t max,
                               const std::string& what) {
            const int64_t end = std::min(n, start + max);
            ASSERT_EQ(static_cast<int64_t>(got.size()), std::max<int64_t>(0, end - start)) << what;
            for (int64_t i = start; i < end; ++i) {
                const BoardEntry& e = got[static_cast<size_t>(i - start)];
                ASSERT_EQ(e.position, i) << what;
                ASSERT_EQ(e.player_id, truth[static_cast<size_t>(i)].player_id) << what << " at " << i;
                ASSERT_EQ(e.value, truth[static_cast<size_t>(i)].value) << what << " at " << i;
            }
        };
        db().Transact(TxKind::Read, [&](Tx& tx) -> Status {
            // The window size goes round with i % 6. Strides 1, 5 and 7 reach all six sizes on a
            // long enough board, while stride 3 meets only remainders 0 and 3, which are windows
            // of 1 and 10.
            const int64_t windows[] = {1, 2, 5, 10, 11, 50};
            for (size_t i = 0; i < truth.size(); i += stride) {
                const std::string& id = truth[i].player_id;
                const std::string what = board + " player " + std::to_string(i);
                EXPECT_EQ(Position(tx, board, period, id), static_cast<int64_t>(i)) << what;
                const int64_t max = windows[i % std::size(windows)];
                // The player stands in the middle, and near an end the window slides inwards
                // instead of shrinking: with n = 480, i = 478 and max = 11, 478 - 5 = 473 is
                // pulled back to 469, giving positions 469 to 479. The clamp to 0 has to come
                // last, because on a board shorter than the window n - max is negative: 40 entries
                // and a window of 50 give -10, then 0, and the whole board.
                int64_t start = static_cast<int64_t>(i) - max / 2;
                start = std::max<int64_t>(0, std::min(start, n - max));
                expect_page(EntriesAround(tx, board, period, id, max), start, max,
                            what + " around " + std::to_string(max));
                // Stops at the first wrong window; otherwise one misplaced entry would be reported
                // again for nearly every player after it.
                if (HasFatalFailure())
                    return Ok();
            }
            // Starts at the top, on both sides of position 256, in the middle and around the end.
            // From n - 3 a page of ten holds three entries, and from n or n + 5 none. The board
            // needs at least three entries, or n - 3 would be a negative start.
            for (int64_t start : {int64_t{0}, int64_t{1}, int64_t{7}, int64_t{255}, int64_t{256},
                                  int64_t{257}, n / 2, n - 3, n - 1, n, n + 5}) {
                expect_page(TopEntries(tx, board, period, start, 10), start, 10,
                            board + " page " + std::to_string(start));
                if (HasFatalFailure())
                    return Ok();
            }
            return Ok();
        });
    }
    // Scores posted after an upgrade move entries counted before it: a third of the AllTime board
    // posts again.
    void ExpectPostsAfterTheUpgradeToMoveTheEntriesCountedBefore(int64_t now) {
        // The expected order is read back from stats afterwards, so this check doesn't need to
        // know how the board combines a new value with the one it held.
        const std::vector<std::string> seeded = PlayersOf("AllTime");
        const Settings& settings = srv().services().settings;
        for (size_t i = 0; i < seeded.size(); i += 3) {
            ASSERT_TRUE(db().Transact(TxKind::Write, [&](Tx& tx) -> Status {
                // Every third index still passes through all remainders of 7, so the posted values
                // run from 60 to 66 and each is shared by several players. All carry the same
                // instant, which leaves the player id to settle those ties.
                PostStatistics(tx, settings, seeded[i],
                               {StatisticPost{&Board("AllTime"), 60 + int64_t(i % 7)}}, now + 1000);
                return Ok();
            }));
        }
        ExpectMatches("AllTime", 1);
    }
};

TEST_P(BoardRankingTest, PositionsAndWindowsMatchABruteForceRankingAfterConcurrentPosts) {
    const int64_t now = srv().clock.NowMs();
    auto seeded = SeedBoard(db(), Board("PlayerScore"), 1500, 7, now);
    ASSERT_TRUE(seeded) << seeded.error().message;
    EXPECT_EQ(seeded->added, 1500);
    // Seeding again finds the same synthetic players on the board.
    auto again = SeedBoard(db(), Board("PlayerScore"), 20, 7, now);
    ASSERT_TRUE(again);
    // The same seed number must lead to the same players: all 20 asked for are among the 1500
    // already there, so none is added.
    EXPECT_EQ(again->added, 0);
    EXPECT_EQ(again->already, 20);

    // Seeded players and players with no entry yet.
    std::vector<std::string> players;
    db().Transact(TxKind::Write, [&](Tx& tx) -> Status {
        // This is a comparison of text, not of numbers: it keeps the seeded ids whose next
        // character sorts before '5', which is a part of them and not the first so many.
        for (const Row& r : tx.Exec("SELECT id FROM players WHERE device_id LIKE 'seed-7-%' AND device_id < "
                                    "'seed-7-5'")
                                .rows)
            players.push_back(r.Text(0));
        for (int i = 0; i < 500; ++i)
            players.push_back(SignInDevice(tx, "dev-rank-" + std::to_string(i), true, now)->player_id);
        return Ok();
    });
    // The new sign-ins make 500, so this holds only if more than 300 seeded players were found
    // too. Without it a changed device id pattern could quietly leave only players who had no
    // entry.
    ASSERT_GT(players.size(), 800u);

    // Several writers at once, as several server processes would be on PostgreSQL: the same players,
    // values with many ties, a few clock instants so reached_at ties too.
    const BoardSettings* weekly = &Board("PlayerScore");
    const Settings& settings = srv().services().settings;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            // Each thread owns its generator, so nothing random is shared between them. The fixed
            // seeds repeat the same posts on each run of the test; only the way the threads
            // interleave differs.
            std::mt19937 rng(static_cast<unsigned>(100 + t));
            std::uniform_int_distribution<size_t> who(0, players.size() - 1);
            // Four threads with 300 posts each spread 1200 posts over 254 values, some below zero,
            // and 41 instants a second apart. Instants are drawn at random, so a post can carry an
            // earlier time than one written before it.
            std::uniform_int_distribution<int64_t> value(-3, 250), instant(0, 40);
            for (int i = 0; i < 300; ++i) {
                const std::string& p = players[who(rng)];
                const int64_t v = value(rng), at = now + instant(rng) * 1000;
                Status st = db().Transact(TxKind::Write, [&](Tx& tx) -> Status {
                    PostStatistics(tx, settings, p, {StatisticPost{weekly, v}}, at);
                    return Ok();
                });
                EXPECT_TRUE(st) << st.error().message;
            }
        });
    }
    // The ranking is compared only after the last commit, and the threads hold references to this
    // function's locals.
    for (auto& w : writers)
        w.join();

    // The posts named only PlayerScore, yet Daily and Monthly are filled by the same posts, so
    // their own counts must agree with their own entries as well. The larger strides keep the
    // extra two checks short.
    ExpectMatches("PlayerScore", 1);
    ExpectMatches("Daily", 3);
    ExpectMatches("Monthly", 7);
    // Each post reaches both boards, so they must list equally many players.
    EXPECT_EQ(BruteForce("Daily").size(), BruteForce("Monthly").size());
}

TEST_P(BoardRankingTest, TheUpgradeCountsTheEntriesAlreadyStored) {
    const int64_t now = srv().clock.NowMs();
    ASSERT_TRUE(SeedBoard(db(), Board("Daily"), 600, 3, now));
    ASSERT_TRUE(SeedBoard(db(), Board("AllTime"), 300, 4, now));
    // Back to the store as the version before the ranking tree left it: no counts, no negated value,
    // and none of the later migrations (the retention job's indexes, the connected wallet, the
    // runs, the wheel's spins and the waiting referral rewards).
    Status st = db().Transact(TxKind::Write, [&](Tx& tx) -> Status {
        // Everything up to the version update runs in one transaction, so a statement that fails
        // can't leave a half-reverted store for Migrate to work on.
        tx.Exec("DROP TABLE spins");
        tx.Exec("DROP TABLE referral_rewards");
        tx.Exec("DROP TABLE runs");
        for (const char* index :
             {"idempotency_age", "daily_usage_day", "payout_usage_day", "signups_hour", "events_age"})
            tx.Exec(std::string("DROP INDEX ") + index);
        tx.Exec("ALTER TABLE players DROP COLUMN wallet_email");
        tx.Exec("DROP TABLE stat_counts");
        // The indexes go before the columns, because SQLite refuses to drop a column that an index
        // still uses.
        tx.Exec("DROP INDEX stats_order");
        tx.Exec("DROP INDEX stats_enrolled");
        tx.Exec("ALTER TABLE stats DROP COLUMN neg_value");
        tx.Exec("ALTER TABLE stats DROP COLUMN enrolled");
        tx.Exec("CREATE INDEX stats_rank ON stats (name, period, value DESC, reached_at, player_id)");
        // Migrate picks the steps to run from this number, so it has to agree with the tables,
        // columns and indexes left by the statements above.
        tx.Exec("UPDATE schema_version SET version = 2");
        return Ok();
    });
    ASSERT_TRUE(st) << st.error().message;
    // The counts are gone by now, so any right position below has to come from counts the
    // migration built out of the stats rows.
    ASSERT_TRUE(Migrate(db()));
    ExpectMatches("Daily", 1);
    ExpectMatches("AllTime", 1);
}

TEST_P(BoardRankingTest, AStoreOfUnsplitCountsKeepsEveryRankThroughTheUpgrade) {
    const int64_t now = srv().clock.NowMs();
    ASSERT_TRUE(SeedBoard(db(), Board("Daily"), 600, 3, now));
    ASSERT_TRUE(SeedBoard(db(), Board("AllTime"), 300, 4, now));
    // Back to the store as the version before the split left it: a 256-way tree of seven depths,
    // one count row per bucket, and the split (the ninth step) and what follows still to run.
    Status st = db().Transact(TxKind::Write, [&](Tx& tx) -> Status {
        tx.Exec("DROP TABLE stat_counts");
        // This form has no shard column, so the primary key allows one row per bucket. WITHOUT
        // ROWID is SQLite syntax that PostgreSQL would reject, hence the switch on the dialect.
        tx.Exec(
            std::string("CREATE TABLE stat_counts (name TEXT NOT NULL, period BIGINT NOT NULL, depth BIGINT "
                        "NOT NULL, bucket BIGINT NOT NULL, entries BIGINT NOT NULL, PRIMARY KEY (name, "
                        "period, depth, bucket))") +
            (tx.dialect() == Dialect::Sqlite ? " WITHOUT ROWID" : ""));
        // The key puts the value, turned round so that a higher one gives a smaller key, above 24
        // bits of time in steps of 256 seconds. For value 70 reached at 512000 ms it is 2147483577
        // * 16777216 + 2. Each depth drops 8 more bits, so a bucket covers 256 of the depth below;
        // at depth 3 all 24 time bits are gone and bucket 2147483577 counts everyone with value
        // 70. The INSERT names no columns, so the SELECT must keep the table's column order.
        for (int depth = 0; depth < 7; ++depth)
            tx.Exec("INSERT INTO stat_counts SELECT name, period, " + std::to_string(depth) +
                    ", bucket, COUNT(*) FROM (SELECT name, period, (((2147483647 - value) * 16777216) + "
                    "(reached_at / 256000)) >> " +
                    std::to_string(8 * depth) + " AS bucket FROM stats) AS k GROUP BY name, period, bucket");
        tx.Exec("UPDATE schema_version SET version = 8");
        return Ok();
    });
    ASSERT_TRUE(st) << st.error().message;
    ASSERT_TRUE(Migrate(db()));
    ExpectMatches("Daily", 1);
    ExpectMatches("AllTime", 1);

    // Moving an entry takes it out of the buckets the migration counted it in, so this fails if
    // the migrated counts sit under other keys than the ones a post computes.
    ExpectPostsAfterTheUpgradeToMoveTheEntriesCountedBefore(now);
}

TEST_P(BoardRankingTest, SixteenWritersPostingOneValueAtOneInstantKeepTheCountsExact) {
    const int64_t now = srv().clock.NowMs();
    ASSERT_TRUE(SeedBoard(db(), Board("PlayerScore"), 480, 5, now));
    const std::vector<std::string> players = PlayersOf("PlayerScore");
    ASSERT_EQ(players.size(), 480u);
    // Every post changes the same count rows: first entries on "Daily" and "Monthly", then all of
    // them one point higher at one later instant (each entry leaves the bucket the others enter).
    const Settings& settings = srv().services().settings;
    // The value also sets the instant: 70 is posted at now + 70 seconds and 71 at now + 71
    // seconds. Within a round all entries therefore have one value and one time, and only the
    // player id orders them.
    for (const int64_t value : {int64_t{70}, int64_t{71}}) {
        std::vector<std::thread> writers;
        for (size_t w = 0; w < 16; ++w) {
            writers.emplace_back([&, w] {
                // Writer w takes players w, w + 16, w + 32 and so on, 30 each. No player belongs
                // to two writers, so the writers meet on the count rows and not on a player's own
                // entry.
                for (size_t i = w; i < players.size(); i += 16) {
                    Status st = db().Transact(TxKind::Write, [&](Tx& tx) -> Status {
                        PostStatistics(tx, settings, players[i],
                                       {StatisticPost{&Board("PlayerScore"), value}}, now + value * 1000);
                        return Ok();
                    });
                    EXPECT_TRUE(st) << st.error().message;
                }
            });
        }
        // The first round must be finished before the second starts, or a player's 71 would no
        // longer be sure to follow that player's 70.
        for (auto& w : writers)
            w.join();
    }
    for (const char* board : {"PlayerScore", "Daily", "Monthly"}) {
        ExpectMatches(board, 5);
        // The total is cast because PostgreSQL's SUM over BIGINT gives NUMERIC, while Int reads an
        // integer. A lost or doubled update at any depth would move that depth's total away from
        // 480.
        db().Transact(TxKind::Read, [&](Tx& tx) -> Status {
            // Each depth counts every entry once, and no bucket's shards add up to less than none.
            for (const Row& r : tx.Exec("SELECT CAST(SUM(entries) AS BIGINT) FROM stat_counts WHERE name = ? "
                                        "AND period = ? GROUP BY depth",
                                        {board, Period(board)})
                                    .rows)
                EXPECT_EQ(r.Int(0), 480) << board;
            // The totals alone can't show an entry taken from the wrong bucket: one bucket at -1
            // and another at 481 still add up to 480.
            EXPECT_TRUE(
                tx.Exec("SELECT depth, bucket FROM stat_counts WHERE name = ? AND period = ? GROUP BY "
                        "depth, bucket HAVING SUM(entries) < 0",
                        {board, Period(board)})
                    .empty())
                << board;
            // SQLite's one writer keeps one row per bucket.
            if (tx.dialect() == Dialect::Sqlite) {
                // The query groups without the period, so it holds only while the board has counts
                // for a single period; equal buckets of two periods would look like two shards.
                EXPECT_TRUE(tx.Exec("SELECT depth, bucket FROM stat_counts WHERE name = ? GROUP BY depth, "
                                    "bucket HAVING COUNT(*) > 1",
                                    {std::string(board)})
                                .empty())
                    << board;
            }
            return Ok();
        });
    }
}

TEST_P(BoardRankingTest, AStoreOfCountsSplitPerConnectionKeepsEveryRankThroughTheFold) {
    const int64_t now = srv().clock.NowMs();
    ASSERT_TRUE(SeedBoard(db(), Board("Daily"), 600, 3, now));
    ASSERT_TRUE(SeedBoard(db(), Board("AllTime"), 300, 4, now));
    // Back to the store as the version before the fold left it: every bucket's count split over
    // rows of several shards, some of them below zero and some at zero, which only add up per
    // bucket.
    Status st = db().Transact(TxKind::Write, [&](Tx& tx) -> Status {
        // Works only while each bucket has one row, as the seeding leaves it here: two rows moved
        // to the same shard would break the primary key.
        tx.Exec("UPDATE stat_counts SET shard = 3");
        // Each bucket gets a second row of 5 in shard 7, and the next statement takes 5 from shard
        // 3. A bucket of one entry becomes -4 and 5, a bucket of five becomes 0 and 5, and both
        // still add up to what they were. The insert must come first, since it copies every row it
        // finds and the subtraction picks out shard 3.
        tx.Exec("INSERT INTO stat_counts SELECT name, period, depth, bucket, 7, 5 FROM stat_counts");
        tx.Exec("UPDATE stat_counts SET entries = entries - 5 WHERE shard = 3");
        tx.Exec(
            "INSERT INTO stat_counts SELECT name, period, depth, bucket, 11, 0 FROM stat_counts WHERE "
            "shard = 3 AND depth > 9");
        // Makes Migrate go on after the ninth step, on a table that already has its shard column.
        tx.Exec("UPDATE schema_version SET version = 9");
        return Ok();
    });
    ASSERT_TRUE(st) << st.error().message;
    ASSERT_TRUE(Migrate(db()));
    ExpectMatches("Daily", 1);
    ExpectMatches("AllTime", 1);
    db().Transact(TxKind::Read, [&](Tx& tx) -> Status {
        // After the fold each bucket has a single row with a count above zero. A bucket whose rows
        // add up to nothing must have no row at all, and the grouping by name and period applies
        // this to every board in the store.
        EXPECT_TRUE(
            tx.Exec("SELECT depth, bucket FROM stat_counts GROUP BY name, period, depth, bucket HAVING "
                    "COUNT(*) > 1 OR SUM(entries) <= 0")
                .empty());
        return Ok();
    });

    ExpectPostsAfterTheUpgradeToMoveTheEntriesCountedBefore(now);
}

// SQLite has one writer; on PostgreSQL a post must not queue behind another's count rows.
TEST_P(BoardRankingTest, APostDoesNotWaitForTheCountRowsAnotherPostHolds) {
    if (GetParam() == StoreKind::Sqlite)
        GTEST_SKIP() << "one writer";
    const int64_t now = srv().clock.NowMs();
    ASSERT_TRUE(SeedBoard(db(), Board("AllTime"), 40, 9, now));
    const std::vector<std::string> players = PlayersOf("AllTime");
    ASSERT_EQ(players.size(), 40u);
    const Settings& settings = srv().services().settings;
    const BoardSettings* board = &Board("AllTime");
    // Every post uses the same instant, so two posts of one value have the same rank key and want
    // the same count rows, while the player and the database may differ.
    auto post = [&](Database& on, const std::string& player, int64_t value) {
        return on.Transact(TxKind::Write, [&](Tx& tx) -> Status {
            PostStatistics(tx, settings, player, {StatisticPost{board, value}}, now + 1000);
            return Ok();
        });
    };
    // One post holds the count rows of its new key until it commits; another server process posts the
    // same key meanwhile.
    auto other = OpenDatabase(url_, false, 1);
    ASSERT_TRUE(other) << other.error().message;
    // The first promise tells that the holder has written its rows but not committed; the second
    // lets it commit.
    std::promise<void> posted, release;
    std::thread holder([&] {
        Status held = db().Transact(TxKind::Write, [&](Tx& tx) -> Status {
            PostStatistics(tx, settings, players[0], {StatisticPost{board, 900}}, now + 1000);
            posted.set_value();
            // The wait has a limit so that a broken test ends by itself. It is longer than the 30
            // seconds the second post gets, so the rows are still held when that post is judged.
            release.get_future().wait_for(std::chrono::seconds(60));
            return Ok();
        });
        EXPECT_TRUE(held) << held.error().message;
    });
    posted.get_future().wait();
    auto meanwhile = std::async(std::launch::async, [&] { return post(**other, players[1], 900); });
    // The answer has to be taken before the release, because afterwards even a post that had been
    // blocked would finish.
    const bool done = meanwhile.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // The release must come before the join, or the join would sit out the holder's whole wait.
    release.set_value();
    holder.join();
    EXPECT_TRUE(done) << "the second post waited for the first";
    EXPECT_TRUE(meanwhile.get());
    // Posts one after another, from either process, add to the rows already there.
    for (size_t i = 2; i < players.size(); ++i)
        ASSERT_TRUE(post(i % 2 ? **other : db(), players[i], 1000));
    ExpectMatches("AllTime", 1);
    db().Transact(TxKind::Read, [&](Tx& tx) -> Status {
        auto rows_of = [&](int64_t value) {
            // At depth 0 the bucket number is the rank key itself, so this counts the rows kept
            // for one exact value and instant.
            return tx
                .Exec("SELECT COUNT(*) FROM stat_counts WHERE name = 'AllTime' AND depth = 0 AND bucket = ?",
                      {RankKey(value, now + 1000)})
                .rows.at(0)
                .Int(0);
        };
        // The second post found the first one's row held and wrote a row of its own; the board's
        // count is the sum of both. The later posts of 1000 all found their row free and shared
        // it.
        EXPECT_EQ(rows_of(900), 2) << "the two posts that met";
        EXPECT_EQ(rows_of(1000), 1) << "posts that did not";
        return Ok();
    });
}

// With every slot held (more writers at once than slots), a post waits for a slot and then counts
// like any other.
TEST_P(BoardRankingTest, APostWithEverySlotHeldWaitsForOneAndCountsRight) {
    if (GetParam() == StoreKind::Sqlite)
        GTEST_SKIP() << "one writer";
    const int64_t now = srv().clock.NowMs();
    ASSERT_TRUE(SeedBoard(db(), Board("AllTime"), 40, 11, now));
    const std::vector<std::string> players = PlayersOf("AllTime");
    ASSERT_EQ(players.size(), 40u);
    const Settings& settings = srv().services().settings;
    const BoardSettings* board = &Board("AllTime");
    // Each holder keeps a transaction open at the same time as the others, so together they need
    // kRankShards connections.
    auto holders_db = OpenDatabase(url_, false, kRankShards);
    ASSERT_TRUE(holders_db) << holders_db.error().message;
    // Counted down inside each transaction after its post, so the wait below ends only when all of
    // them have written and none has committed.
    std::latch posted(kRankShards);
    std::promise<void> release;
    // A promise hands out a single future, so the holders wait on a shared one, and one set_value
    // lets all of them go.
    const std::shared_future<void> released = release.get_future().share();
    std::vector<std::thread> holders;
    for (int i = 0; i < kRankShards; ++i) {
        holders.emplace_back([&, i] {
            Status st = (*holders_db)->Transact(TxKind::Write, [&](Tx& tx) -> Status {
                PostStatistics(tx, settings, players[static_cast<size_t>(i)], {StatisticPost{board, 900}},
                               now + 1000);
                posted.count_down();
                released.wait_for(std::chrono::seconds(60));
                return Ok();
            });
            EXPECT_TRUE(st) << st.error().message;
        });
    }
    posted.wait();
    auto last = std::async(std::launch::async, [&] {
        return db().Transact(TxKind::Write, [&](Tx& tx) -> Status {
            // The holders took players 0 to kRankShards - 1, so this is a player no one else is
            // posting for, and the wait can't come from that player's own entry. It needs
            // kRankShards to be below the 40 players seeded.
            PostStatistics(tx, settings, players[kRankShards], {StatisticPost{board, 900}}, now + 1000);
            return Ok();
        });
    });
    // A timeout is the wanted outcome: the post is still waiting after 300 ms. The later check,
    // once the holders have committed, shows that the wait also ends.
    EXPECT_EQ(last.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "a post found a slot while all were held";
    release.set_value();
    for (auto& h : holders)
        h.join();
    ASSERT_EQ(last.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(last.get());
    ExpectMatches("AllTime", 1);
    db().Transact(TxKind::Read, [&](Tx& tx) -> Status {
        // The post that waited must have taken one of the existing slots, 0 to kRankShards - 1,
        // and not a number beyond them. An aggregate without GROUP BY gives one row in any case,
        // so at(0) is sound.
        const Row r =
            tx.Exec("SELECT MIN(shard), MAX(shard) FROM stat_counts WHERE name = 'AllTime'").rows.at(0);
        EXPECT_GE(r.Int(0), 0);
        EXPECT_LT(r.Int(1), kRankShards);
        return Ok();
    });
}

PEBBLE_BOTH_STORES(BoardRankingTest);

}  // namespace
}  // namespace pebble::test
