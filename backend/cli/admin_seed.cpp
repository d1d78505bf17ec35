/*
 * Seeds the current period of a board in batches, one transaction per batch. Inside a batch,
 * EnsurePlayers inserts the absent players, reads all of them back and notes who is on the board;
 * SeedBoard counts those, draws a value and a time for the others and hands them to AddNewEntries.
 * The device id carries seed and index, so a second run with the same seed finds the same players
 * again.
 */
#include "backend/cli/admin_seed.h"

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "backend/core/calendar.h"
#include "backend/core/crypto.h"
#include "backend/model/leaderboards.h"

namespace pebble {
namespace {

constexpr int64_t kBatch = 5000;  // players per transaction
// An insert binds five values per row, so a full statement carries 1250 parameters.
constexpr size_t kRowsPerStatement = 250;

// Builds the placeholders of an SQL IN list: n = 3 gives "(?, ?, ?)".
std::string InList(size_t n) {
    std::string out = "(";
    for (size_t i = 0; i < n; ++i)
        out += i ? ", ?" : "?";
    return out + ")";
}

// Creates the missing players of devices [first, first + n) and returns their ids by index; the
// ids that are on the board period already go to on_board.
std::vector<std::pair<std::string, int64_t>> EnsurePlayers(Tx& tx, const std::string& board, int64_t period,
                                                           uint64_t seed, int64_t first, int64_t n,
                                                           int64_t now_ms, std::set<std::string>& on_board) {
    // Must stay the exact front of the device id, because its length is used below to cut the
    // index back out.
    const std::string prefix = "seed-" + std::to_string(seed) + "-";
    std::vector<std::pair<std::string, int64_t>> out;
    for (int64_t at = 0; at < n; at += static_cast<int64_t>(kRowsPerStatement)) {
        const size_t rows =
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kRowsPerStatement), n - at));
        std::string sql = "INSERT INTO players (id, device_id, display_name, name_key, created_at) VALUES ";
        std::vector<Value> params, devices;
        for (size_t i = 0; i < rows; ++i) {
            sql += i ? ", (?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?)";
            // This id is lost when the device already has a player, so the ids to use are read
            // back after the insert.
            const std::string id = RandomHex(8);
            const std::string device = prefix + std::to_string(first + at + static_cast<int64_t>(i));
            params.insert(params.end(), {id, device, "seed-" + id, "seed-" + id, now_ms});
            devices.emplace_back(device);
        }
        // A device seeded before keeps its player.
        tx.Exec(sql + " ON CONFLICT DO NOTHING", params);
        std::vector<Value> ids;
        for (const Row& row :
             tx.Exec("SELECT id, device_id FROM players WHERE device_id IN " + InList(rows), devices).rows) {
            // Rows may come back in any order, so the index is parsed from the device id: with
            // seed 7, "seed-7-5003" gives 5003.
            out.emplace_back(row.Text(0), std::stoll(row.Text(1).substr(prefix.size())));
            ids.emplace_back(row.Text(0));
        }
        // The values must follow the order of the placeholders: board, period, then the ids.
        std::vector<Value> q{board, period};
        q.insert(q.end(), ids.begin(), ids.end());
        for (const Row& row :
             tx.Exec("SELECT player_id FROM stats WHERE name = ? AND period = ? AND player_id IN " +
                         InList(ids.size()),
                     q)
                 .rows)
            on_board.insert(row.Text(0));
    }
    return out;
}

}  // namespace

Result<SeedReport> SeedBoard(Database& db, const BoardSettings& board, int64_t players, uint64_t seed,
                             int64_t now_ms) {
    const int64_t period = PeriodId(board.reset, now_ms / 1000);
    // A board that never resets gets times from the last thirty days.
    const int64_t from_s = std::max(PeriodStart(board.reset, period), now_ms / 1000 - 30 * 86400);
    // Ends at the last full second, but not before from_s: in the first second of a period both
    // are equal, which keeps the range valid for the distribution.
    const int64_t to_s = std::max(from_s, now_ms / 1000 - 1);
    // About eight players per value, so ties are common; some also share the second.
    const int64_t top_value = std::max<int64_t>(10, players / 8);
    SeedReport report;
    // 12000 players make batches of 5000, 5000 and 2000; zero players make none and return an
    // empty report.
    for (int64_t first = 0; first < players; first += kBatch) {
        const int64_t n = std::min(kBatch, players - first);
        auto st = TransactValue<SeedReport>(db, TxKind::Write, [&](Tx& tx) -> Result<SeedReport> {
            // Counts start fresh in the body and reach the total after the transaction succeeds,
            // so a failed batch adds nothing.
            SeedReport part;
            std::set<std::string> on_board;
            auto ids = EnsurePlayers(tx, board.name, period, seed, first, n, now_ms, on_board);
            std::vector<NewEntry> entries;
            for (const auto& [id, index] : ids) {
                if (on_board.count(id)) {
                    ++part.already;
                    continue;
                }
                // Each player's draw depends only on the seed and its index.
                std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ULL + static_cast<uint64_t>(index));
                // The engine is new for each player and the value is drawn before the time;
                // swapping the two draws would change what a seed produces.
                const int64_t value = std::uniform_int_distribution<int64_t>(0, top_value)(rng);
                const int64_t at_s = std::uniform_int_distribution<int64_t>(from_s, to_s)(rng);
                entries.push_back(NewEntry{id, value, at_s * 1000});
            }
            AddNewEntries(tx, board.name, period, entries);
            part.added = static_cast<int64_t>(entries.size());
            return part;
        });
        // Batches finished before the error stay on the board; a repeat with the same seed in the
        // same period counts them as already there.
        if (!st)
            return st.error();
        report.added += st->added;
        report.already += st->already;
    }
    return report;
}

}  // namespace pebble
