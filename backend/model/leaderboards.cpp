#include "model/leaderboards.h"

#include <algorithm>

namespace pebble {

void SetStatistic(Tx& tx, const std::string& player_id, const BoardSettings& board, int64_t value,
                  int64_t now_ms) {
    const int64_t period = PeriodId(board.reset, now_ms / 1000);
    tx.Exec(
        "INSERT INTO stats (name, period, player_id, value, reached_at) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT (name, period, player_id) DO UPDATE SET value = excluded.value, "
        "reached_at = CASE WHEN stats.value = excluded.value THEN stats.reached_at ELSE excluded.reached_at "
        "END",
        {board.name, period, player_id, value, now_ms});
}

namespace {
const char* kRanked =
    "SELECT s.player_id, p.display_name, s.value FROM stats s JOIN players p ON p.id = s.player_id "
    "WHERE s.name = ? AND s.period = ? ORDER BY s.value DESC, s.reached_at ASC, s.player_id ASC LIMIT ? "
    "OFFSET ?";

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
}  // namespace

std::vector<BoardEntry> TopEntries(Tx& tx, const std::string& board, int64_t period, int64_t start,
                                   int64_t max) {
    return ReadEntries(tx.Exec(kRanked, {board, period, max, start}), start);
}

std::vector<BoardEntry> EntriesAround(Tx& tx, const std::string& board, int64_t period,
                                      const std::string& player_id, int64_t max) {
    QueryResult me =
        tx.Exec("SELECT value, reached_at FROM stats WHERE name = ? AND period = ? AND player_id = ?",
                {board, period, player_id});
    if (me.empty())
        return {};
    const int64_t value = me.rows[0].Int(0), reached = me.rows[0].Int(1);
    const int64_t rank =
        tx.Exec(
              "SELECT COUNT(*) FROM stats WHERE name = ? AND period = ? AND (value > ? OR (value = ? AND "
              "(reached_at < ? OR (reached_at = ? AND player_id < ?))))",
              {board, period, value, value, reached, reached, player_id})
            .rows[0]
            .Int(0);
    const int64_t total =
        tx.Exec("SELECT COUNT(*) FROM stats WHERE name = ? AND period = ?", {board, period}).rows[0].Int(0);
    int64_t start = rank - max / 2;
    start = std::min(start, total - max);
    start = std::max<int64_t>(start, 0);
    return TopEntries(tx, board, period, start, max);
}

std::optional<BoardEntry> TopEnrolled(Tx& tx, const std::string& board, int64_t period) {
    QueryResult r = tx.Exec(
        "SELECT s.player_id, p.display_name, s.value FROM stats s JOIN players p ON p.id = s.player_id "
        "JOIN enrolments e ON e.board = s.name AND e.period = s.period AND e.player_id = s.player_id "
        "WHERE s.name = ? AND s.period = ? ORDER BY s.value DESC, s.reached_at ASC, s.player_id ASC LIMIT 1",
        {board, period});
    auto entries = ReadEntries(r, 0);
    if (entries.empty())
        return std::nullopt;
    return entries[0];
}

}  // namespace pebble
