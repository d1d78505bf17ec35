#include "backend/model/leaderboards.h"

#include <algorithm>
#include <map>

#include "backend/core/calendar.h"
#include "backend/model/leaderboards_rank.h"
#include "backend/model/money_locks.h"

namespace pebble {
namespace {

const char* kEntryColumns =
    "SELECT s.player_id, p.display_name, s.value FROM stats s JOIN players p ON p.id = s.player_id ";
const char* kBoardOrder = " ORDER BY s.neg_value, s.reached_at, s.player_id";
const char* kReverseOrder = " ORDER BY s.neg_value DESC, s.reached_at DESC, s.player_id DESC";

std::vector<BoardEntry> ReadEntries(const QueryResult& r, int64_t first_position) {
    std::vector<BoardEntry> out;
    int64_t pos = first_position;
    for (const Row& row : r.rows) {
        BoardEntry e;
        e.position = pos++;
        e.player_id = row.Text(0);
        if (!row.IsNull(1))
            e.display_name = row.Text(1);
        e.value = row.Int(2);
        out.push_back(std::move(e));
    }
    return out;
}

struct Mine {
    int64_t value;
    int64_t reached_at;
};

std::optional<Mine> FindEntry(Tx& tx, const std::string& board, int64_t period, const std::string& player,
                              bool for_update) {
    QueryResult r =
        tx.Exec(std::string("SELECT value, reached_at FROM stats WHERE name = ? AND period = ? AND "
                            "player_id = ?") +
                    (for_update ? tx.ForUpdate() : ""),
                {board, period, player});
    if (r.empty())
        return std::nullopt;
    return Mine{r.rows[0].Int(0), r.rows[0].Int(1)};
}

void RecordBest(Tx& tx, const std::string& player, const std::string& board, int64_t period, int64_t value,
                int64_t now_ms, RankDeltas& deltas) {
    auto cur = FindEntry(tx, board, period, player, true);
    if (!cur) {
        const bool enrolled =
            !tx.Exec("SELECT 1 FROM enrolments WHERE board = ? AND period = ? AND player_id = ?",
                     {board, period, player})
                 .empty();
        // A concurrent first post of the same player fails here as a duplicate and is run again.
        tx.Exec(
            "INSERT INTO stats (name, period, player_id, value, reached_at, neg_value, enrolled) VALUES (?, "
            "?, "
            "?, ?, ?, ?, ?)",
            {board, period, player, value, now_ms, -value, int64_t{enrolled ? 1 : 0}});
        deltas.Add(board, period, RankKey(value, now_ms), 1);
        return;
    }
    if (value <= cur->value)
        return;
    tx.Exec(
        "UPDATE stats SET value = ?, neg_value = ?, reached_at = ? WHERE name = ? AND period = ? AND "
        "player_id = "
        "?",
        {value, -value, now_ms, board, period, player});
    deltas.Add(board, period, RankKey(cur->value, cur->reached_at), -1);
    deltas.Add(board, period, RankKey(value, now_ms), 1);
}

}  // namespace

std::vector<const BoardSettings*> BoardsCountingOn(const Settings& settings, const BoardSettings& posted) {
    std::vector<const BoardSettings*> out{&posted};
    if (posted.name == "PlayerScore") {
        for (const char* name : {"Daily", "Monthly"}) {
            if (const BoardSettings* b = settings.FindBoard(name))
                out.push_back(b);
        }
    }
    return out;
}

void PostStatistics(Tx& tx, const Settings& settings, const std::string& player_id,
                    const std::vector<StatisticPost>& posts, int64_t now_ms) {
    // One best value per board, boards in name order: concurrent posts lock rows in one order.
    std::map<std::string, std::pair<const BoardSettings*, int64_t>> best;
    for (const StatisticPost& p : posts) {
        for (const BoardSettings* b : BoardsCountingOn(settings, *p.board)) {
            auto [it, fresh] = best.try_emplace(b->name, b, p.value);
            if (!fresh)
                it->second.second = std::max(it->second.second, p.value);
        }
    }
    // The player's row before any of the player's entries (model/money_locks.h): a tournament fee marks
    // an entry while it holds that row, and a first entry reads the enrolment the fee may be writing.
    LockPlayers(tx, {player_id});
    RankDeltas deltas;
    for (const auto& [name, board_value] : best) {
        const auto& [board, value] = board_value;
        RecordBest(tx, player_id, name, PeriodId(board->reset, now_ms / 1000), value, now_ms, deltas);
    }
    deltas.Apply(tx);
}

void AddNewEntries(Tx& tx, const std::string& board, int64_t period, const std::vector<NewEntry>& entries) {
    // Counted as posts are, so a filled board has the count rows a server would have made.
    RankDeltas deltas;
    constexpr size_t kChunk = 256;
    for (size_t at = 0; at < entries.size(); at += kChunk) {
        const size_t n = std::min(kChunk, entries.size() - at);
        std::string sql =
            "INSERT INTO stats (name, period, player_id, value, reached_at, neg_value, enrolled) VALUES ";
        std::vector<Value> params;
        params.reserve(n * 6);
        for (size_t i = 0; i < n; ++i) {
            const NewEntry& e = entries[at + i];
            sql += i ? ", (?, ?, ?, ?, ?, ?, 0)" : "(?, ?, ?, ?, ?, ?, 0)";
            params.insert(params.end(), {board, period, e.player_id, e.value, e.reached_at_ms, -e.value});
            deltas.Add(board, period, RankKey(e.value, e.reached_at_ms), 1);
        }
        tx.Exec(sql, params);
    }
    deltas.Apply(tx);
}

TxKind BoardReadKind(bool around_me, int64_t start) {
    return around_me || start == 0 ? TxKind::Statement : TxKind::Read;
}

std::vector<BoardEntry> TopEntries(Tx& tx, const std::string& board, int64_t period, int64_t start,
                                   int64_t max) {
    if (start == 0) {
        return ReadEntries(tx.Exec(std::string(kEntryColumns) + "WHERE s.name = ? AND s.period = ?" +
                                       kBoardOrder + " LIMIT ?",
                                   {board, period, max}),
                           0);
    }
    // Find the leaf of the counts holding the entry at start; only that leaf's first entries are skipped.
    auto leaf = LocatePosition(tx, board, period, start);
    if (!leaf)
        return {};
    return ReadEntries(
        tx.Exec(std::string(kEntryColumns) +
                    "WHERE s.name = ? AND s.period = ? AND (s.neg_value, s.reached_at) >= (?, ?)" +
                    kBoardOrder + " LIMIT ? OFFSET ?",
                {board, period, -ValueOfKey(leaf->key), WindowStartOfKey(leaf->key), max, leaf->skip}),
        start);
}

std::vector<BoardEntry> EntriesAround(Tx& tx, const std::string& board, int64_t period,
                                      const std::string& player_id, int64_t max) {
    // One statement: the player's entry, its place and the board's size, up to max entries above it
    // and up to max from it on (each side reads the board's index from the player's place outwards).
    // Which of them the window shows depends on the place, so the statement returns both sides and
    // the window is cut here; the place comes as a row of its own, last (side 2).
    static const std::string side =
        "s.player_id, p.display_name, s.value, s.neg_value, s.reached_at FROM stats s JOIN players p ON "
        "p.id = s.player_id WHERE s.name = ? AND s.period = ? AND (s.neg_value, s.reached_at, s.player_id) ";
    static const std::string mine = "(SELECT neg_value, reached_at, player_id FROM me)";
    // The window's size goes into the text (one prepared shape per size): PostgreSQL costs a plan for
    // an unknown LIMIT as if it read much of the board, so it would plan every call for its values.
    static const std::string head =
        StandingWith() + "SELECT * FROM (SELECT 0 AS side, " + side + "< " + mine + kReverseOrder + " LIMIT ";
    static const std::string middle = ") AS above UNION ALL SELECT * FROM (SELECT 1 AS side, " + side +
                                      ">= " + mine + kBoardOrder + " LIMIT ";
    static const std::string tail = ") AS rest UNION ALL SELECT 2, NULL, NULL, CAST(" + PositionSql() +
                                    " AS BIGINT), CAST(" + TotalSql() +
                                    " AS BIGINT), NULL FROM me ORDER BY 1, 5, 6, 2";
    BACKEND_ASSERT(max > 0, "a window of at least one entry");
    const std::string limit = std::to_string(max);
    const QueryResult r = tx.Exec(head + limit + middle + limit + tail,
                                  {board, period, player_id, board, period, board, period});
    if (r.empty())
        return {};
    const Row& place = r.rows.back();
    BACKEND_ASSERT(place.Int(0) == 2, "the place row comes last");
    const int64_t position = place.Int(3), total = place.Int(4);
    int64_t start = position - max / 2;
    start = std::min(start, total - max);
    start = std::max<int64_t>(start, 0);
    // The rows of the window: the last (position - start) of those above, then the player's and on.
    std::vector<Row> window;
    const auto above = static_cast<int64_t>(
        std::count_if(r.rows.begin(), r.rows.end(), [](const Row& row) { return row.Int(0) == 0; }));
    BACKEND_ASSERT(position - start <= above, "the window starts among the entries read above");
    for (int64_t i = above - (position - start); i + 1 < static_cast<int64_t>(r.rows.size()); ++i) {
        if (static_cast<int64_t>(window.size()) == max)
            break;
        const Row& row = r.rows[static_cast<size_t>(i)];
        window.push_back(Row{{row.cols[1], row.cols[2], row.cols[3]}});
    }
    return ReadEntries(QueryResult{std::move(window)}, start);
}

std::optional<int64_t> Position(Tx& tx, const std::string& board, int64_t period,
                                const std::string& player_id) {
    auto st = Standing(tx, board, period, player_id);
    if (!st)
        return std::nullopt;
    return st->position;
}

std::optional<BoardEntry> TopEnrolled(Tx& tx, const std::string& board, int64_t period) {
    QueryResult r =
        tx.Exec(std::string(kEntryColumns) + "WHERE s.name = ? AND s.period = ? AND s.enrolled = 1" +
                    kBoardOrder + " LIMIT 1",
                {board, period});
    auto entries = ReadEntries(r, 0);
    if (entries.empty())
        return std::nullopt;
    return entries[0];
}

void MarkEnrolled(Tx& tx, const std::string& board, int64_t period, const std::string& player_id) {
    LockPlayers(tx, {player_id});
    tx.Exec("UPDATE stats SET enrolled = 1 WHERE name = ? AND period = ? AND player_id = ?",
            {board, period, player_id});
}

}  // namespace pebble
