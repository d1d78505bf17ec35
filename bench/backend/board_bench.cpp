// Leaderboard queries on large boards: a board filled to 10,000, 100,000 and 1,000,000 entries on
// each store (through the seeding code of "admin seed-board"), then around-me for players at the
// top, the middle and the bottom, top-10, a page deep in the board, the tournament winner and a
// score post, each in its own transaction as the server runs them. Prints p50 / p99 per figure, then
// posts per second of concurrent writers, 16 writers against one posting the same value, and
// around-me again on the board the writers left.
// Sizes: PEBBLE_BOARD_SIZES (comma-separated, default 10000,100000,1000000); stores:
// PEBBLE_BOARD_STORES (default sqlite,postgres). PostgreSQL: PEBBLE_BENCH_PG_URL, or a throw-away
// cluster (fsync on) started with scripts/pg-test-cluster; either way in a schema of its own.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backend/cli/admin_seed.h"
#include "backend/core/calendar.h"
#include "backend/core/clock.h"
#include "backend/core/log.h"
#include "backend/model/leaderboards.h"
#include "backend/store/database.h"

using namespace pebble;

namespace {

const std::filesystem::path kScratch =
    std::filesystem::temp_directory_path() / ("pebble-board-bench-" + std::to_string(getpid()));

std::string PgUrl() {
    if (const char* url = std::getenv("PEBBLE_BENCH_PG_URL"))
        return url;
    const std::string dir = (kScratch / "pg").string();
    setenv("PEBBLE_PG_FSYNC", "on", 1);
    const std::string cmd =
        std::string(PEBBLE_SOURCE_DIR) + "/scripts/pg-test-cluster start " + dir + " >/dev/null";
    if (std::system(cmd.c_str()) != 0)
        return {};
    std::ifstream in(dir + "/url");
    std::string url;
    std::getline(in, url);
    return url;
}

void StopPg() {
    if (std::getenv("PEBBLE_BENCH_PG_URL"))
        return;
    const std::string cmd = std::string(PEBBLE_SOURCE_DIR) + "/scripts/pg-test-cluster stop " +
                            (kScratch / "pg").string() + " >/dev/null";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "could not stop the benchmark cluster\n");
}

// Each run fills a board of its own: a schema that only this process uses, dropped afterwards, so a
// second run against the same database (PEBBLE_BENCH_PG_URL) measures a new board, not the old one.
const std::string kSchema = "board_bench_" + std::to_string(getpid());

void ExecOn(const std::string& url, const std::string& sql) {
    auto db = OpenDatabase(url, false, 1);
    if (!db || !(*db)->Transact(TxKind::Write, [&](Tx& tx) -> Status {
            tx.Exec(sql);
            return Ok();
        })) {
        std::fprintf(stderr, "postgresql: %s failed\n", sql.c_str());
        std::exit(1);
    }
}

std::string FreshSchema(const std::string& url) {
    ExecOn(url, "DROP SCHEMA IF EXISTS " + kSchema + " CASCADE");
    ExecOn(url, "CREATE SCHEMA " + kSchema);
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + kSchema;
}

void DropSchema(const std::string& url) {
    ExecOn(url, "DROP SCHEMA IF EXISTS " + kSchema + " CASCADE");
}

bool WantStore(const std::string& store) {
    const char* list = std::getenv("PEBBLE_BOARD_STORES");
    return !list || std::string(list).find(store) != std::string::npos;
}

std::vector<int64_t> Sizes() {
    std::vector<int64_t> out;
    std::stringstream in(std::getenv("PEBBLE_BOARD_SIZES") ? std::getenv("PEBBLE_BOARD_SIZES")
                                                           : "10000,100000,1000000");
    for (std::string item; std::getline(in, item, ',');)
        out.push_back(std::stoll(item));
    return out;
}

constexpr int kRuns = 2000;

struct Figure {
    double p50, p99;
};

Figure Time(int runs, const std::function<void()>& op) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        op();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return Figure{ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

void Check(const Status& st, const char* what) {
    if (!st) {
        std::fprintf(stderr, "%s failed: %s\n", what, st.error().message.c_str());
        std::exit(1);
    }
}

void RunStore(const std::string& store, const std::string& url) {
    std::unique_ptr<Database> handle;
    auto open = [&] {
        handle.reset();
        auto opened = OpenDatabase(url, false, 16);
        if (!opened) {
            std::fprintf(stderr, "%s: %s\n", store.c_str(), opened.error().message.c_str());
            std::exit(1);
        }
        handle = std::move(*opened);
    };
    open();
    Check(Migrate(*handle), "migrate");
    Settings settings;
    const BoardSettings& board = *settings.FindBoard("PlayerScore");
    SystemClock clock;
    const int64_t now = clock.NowMs();
    const int64_t period = PeriodId(board.reset, now / 1000);
    std::printf("\n%-8s %9s  %-26s %9s %9s\n", "store", "entries", "query", "p50 ms", "p99 ms");
    // Around-me for the players at the top, the middle and the bottom, in the transaction the server
    // runs it in.
    auto around_me = [&](int64_t size, const std::vector<std::string>& at, const std::string& when) {
        const char* where[] = {"top", "middle", "bottom"};
        for (size_t i = 0; i < at.size(); ++i) {
            const Figure f = Time(kRuns, [&] {
                handle->Transact(BoardReadKind(true, 0), [&](Tx& tx) -> Status {
                    if (EntriesAround(tx, board.name, period, at[i], 10).size() != 10)
                        std::abort();
                    return Ok();
                });
            });
            std::printf("%-8s %9lld  %-26s %9.3f %9.3f\n", store.c_str(), static_cast<long long>(size),
                        ("around-me " + std::string(where[i]) + when).c_str(), f.p50, f.p99);
        }
    };
    int64_t last_size = 0;
    std::vector<std::string> last_at;
    for (int64_t size : Sizes()) {
        last_size = size;
        const auto t0 = std::chrono::steady_clock::now();
        auto seeded = SeedBoard(*handle, board, size, 1, now);
        if (!seeded) {
            std::fprintf(stderr, "seeding failed: %s\n", seeded.error().message.c_str());
            return;
        }
        const double fill_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Measure the board as a running server has it, not straight after a bulk load: SQLite with its
        // WAL copied back (the last connection's close does that), PostgreSQL with fresh planner
        // statistics (what autovacuum's analyze gives it).
        if (handle->dialect() == Dialect::Sqlite) {
            open();
        } else {
            Check(handle->Transact(TxKind::Write,
                                   [](Tx& tx) -> Status {
                                       tx.Exec("ANALYZE stats");
                                       tx.Exec("ANALYZE stat_counts");
                                       tx.Exec("ANALYZE players");
                                       return Ok();
                                   }),
                  "analyze");
        }
        // Players at the top, the middle and the bottom, and a few enrolled ones in the lower half.
        std::vector<std::string> at;
        Check(handle->Transact(
                  TxKind::Write,
                  [&](Tx& tx) -> Status {
                      for (int64_t pos : {int64_t{0}, size / 2, size - 1})
                          at.push_back(TopEntries(tx, board.name, period, pos, 1).at(0).player_id);
                      for (int64_t k = 0; k < 20; ++k)
                          MarkEnrolled(tx, board.name, period,
                                       TopEntries(tx, board.name, period, size / 2 + k * (size / 50), 1)
                                           .at(0)
                                           .player_id);
                      return Ok();
                  }),
              "pick players");
        auto print = [&](const std::string& what, Figure f) {
            std::printf("%-8s %9lld  %-26s %9.3f %9.3f\n", store.c_str(), static_cast<long long>(size),
                        what.c_str(), f.p50, f.p99);
        };
        std::printf("%-8s %9lld  %-26s %9.1f s\n", store.c_str(), static_cast<long long>(size),
                    "fill (added)", fill_s);
        around_me(size, at, " (max 10)");
        last_at = at;
        print("top-10", Time(kRuns, [&] {
                  handle->Transact(BoardReadKind(false, 0), [&](Tx& tx) -> Status {
                      TopEntries(tx, board.name, period, 0, 10);
                      return Ok();
                  });
              }));
        print("page at the middle (10)", Time(kRuns, [&] {
                  handle->Transact(BoardReadKind(false, size / 2), [&](Tx& tx) -> Status {
                      TopEntries(tx, board.name, period, size / 2, 10);
                      return Ok();
                  });
              }));
        print("tournament winner", Time(kRuns, [&] {
                  handle->Transact(TxKind::Read, [&](Tx& tx) -> Status {
                      if (!TopEnrolled(tx, board.name, period))
                          std::abort();
                      return Ok();
                  });
              }));
        // The bottom player climbs one point per post, on the three boards the game's post counts on.
        int64_t value = 0;
        handle->Transact(TxKind::Read, [&](Tx& tx) -> Status {
            value = EntriesAround(tx, board.name, period, at[2], 1).at(0).value;
            return Ok();
        });
        int64_t t = now;
        print("score post (3 boards)", Time(kRuns, [&] {
                  ++value;
                  ++t;
                  Check(handle->Transact(
                            TxKind::Write,
                            [&](Tx& tx) -> Status {
                                PostStatistics(tx, settings, at[2], {StatisticPost{&board, value}}, t);
                                return Ok();
                            }),
                        "post");
              }));
        std::fflush(stdout);
    }
    // Writers at once, as several server processes would be, 1,600 distinct players spread over the
    // board, each on "Daily" and "Monthly" already. "rises": each climbs 1 to 4 points, as after a won
    // level, so writers rarely share a count row. "same value": all jump to one new best at one
    // instant, so every post changes the same count rows (the worst case).
    std::vector<std::pair<std::string, int64_t>> players;
    Check(handle->Transact(TxKind::Read,
                           [&](Tx& tx) -> Status {
                               const int64_t step = std::max<int64_t>(1, last_size / 1600);
                               for (int64_t pos = 0; pos < last_size && players.size() < 1600; pos += step)
                                   for (const BoardEntry& e : TopEntries(tx, board.name, period, pos, 1))
                                       players.emplace_back(e.player_id, e.value);
                               return Ok();
                           }),
          "pick writers");
    for (auto& [id, value] : players) {
        Check(
            handle->Transact(TxKind::Write,
                             [&](Tx& tx) -> Status {
                                 PostStatistics(tx, settings, id, {StatisticPost{&board, value}}, now + 500);
                                 return Ok();
                             }),
            "warm-up post");
    }
    // Posts of the players whose index passes `take`, from `writers` threads at once; posts per second.
    auto concurrent = [&](const std::string& what, size_t writers, const std::function<bool(size_t)>& take,
                          const std::function<int64_t(size_t)>& next_value) {
        std::vector<size_t> mine;
        for (size_t i = 0; i < players.size(); ++i) {
            if (take(i))
                mine.push_back(i);
        }
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (size_t w = 0; w < writers; ++w) {
            threads.emplace_back([&, w] {
                for (size_t k = w; k < mine.size(); k += writers) {
                    const size_t i = mine[k];
                    const int64_t v = next_value(i);
                    Check(handle->Transact(TxKind::Write,
                                           [&](Tx& tx) -> Status {
                                               PostStatistics(tx, settings, players[i].first,
                                                              {StatisticPost{&board, v}}, now + 1000);
                                               return Ok();
                                           }),
                          "concurrent post");
                }
            });
        }
        for (auto& t : threads)
            t.join();
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double rate = static_cast<double>(mine.size()) / secs;
        std::printf("%-8s %9lld  %-26s %9.0f posts/s\n", store.c_str(), static_cast<long long>(last_size),
                    what.c_str(), rate);
        return rate;
    };
    auto all = [](size_t) { return true; };
    concurrent("16 writers, rises", 16, all,
               [&](size_t i) { return players[i].second + 1 + static_cast<int64_t>(i % 4); });
    // One new best for everyone at one instant: one writer for a quarter of the players, then 16 at
    // once for the others (the same count rows: the new key's, the top of the tree).
    const double one = concurrent(
        "1 writer, same value", 1, [](size_t i) { return i % 4 == 0; },
        [](size_t) { return int64_t{1000000}; });
    const double many = concurrent(
        "16 writers, same value", 16, [](size_t i) { return i % 4 != 0; },
        [](size_t) { return int64_t{1000000}; });
    std::printf("%-8s %9lld  %-26s %9.2f x\n", store.c_str(), static_cast<long long>(last_size),
                "same value, 16 / 1 writer", many / one);
    // The same reads on the board the writers left: where posts met, a bucket's count is split over
    // more rows.
    around_me(last_size, last_at, ", after");
}

}  // namespace

int main() {
    Log::SetQuiet(true);
    std::filesystem::create_directories(kScratch);
    if (WantStore("sqlite"))
        RunStore("sqlite", "sqlite:" + (kScratch / "board.db").string());
    const std::string pg = WantStore("postgres") ? PgUrl() : std::string();
    if (pg.empty() && WantStore("postgres"))
        std::fprintf(stderr, "postgresql: no cluster, skipped\n");
    else if (!pg.empty())
        RunStore("postgres", FreshSchema(pg));
    if (!pg.empty())
        DropSchema(pg);
    if (!pg.empty())
        StopPg();
    std::error_code ec;
    std::filesystem::remove_all(kScratch, ec);
    return 0;
}
