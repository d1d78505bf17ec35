/*
 * Runs the operator's commands against the store: show a player, list a player's runs, change a
 * balance, or fill a board with synthetic players. RunAdmin checks the command's form, opens and
 * migrates the database, then hands over to one function per command. Results go to one stream and
 * errors to another. The exit code is 0 for success, 1 when the store or the operation fails and 2
 * when the command line is unusable.
 */
#include "backend/cli/admin.h"

#include "backend/cli/admin_seed.h"

#include "backend/core/calendar.h"
#include "backend/core/clock.h"
#include "backend/core/crypto.h"
#include "backend/core/money.h"
#include "backend/model/accounts.h"
#include "backend/model/ledger.h"
#include "backend/model/runs.h"
#include "backend/store/database.h"

namespace pebble {
namespace {

// Amounts are whole numbers in the store; for PMO they count hundredths and are shown as a
// decimal, while other currencies print as they are.
std::string Amount(const std::string& currency, int64_t v) {
    return currency == kPlumo ? FormatCents(v) : std::to_string(v);
}

int ShowPlayer(Database& db, const std::string& player, std::ostream& out, std::ostream& err) {
    Status st = db.Transact(TxKind::Read, [&](Tx& tx) -> Status {
        QueryResult p =
            tx.Exec("SELECT display_name, created_at, invite_count, zbd_gamertag FROM players WHERE id = ?",
                    {player});
        // Checked before anything is printed, so an unknown player leaves the output stream empty
        // and only the error stream gets a line.
        if (p.empty())
            return Fail(ErrorCode::NotFound, "no player " + player);
        out << "player " << player << "\n";
        out << "  display name: " << (p.rows[0].IsNull(0) ? "(not set)" : p.rows[0].Text(0)) << "\n";
        // Times are stored in milliseconds and FormatIsoUtc takes seconds.
        out << "  created: " << FormatIsoUtc(p.rows[0].Int(1) / 1000) << "\n";
        out << "  invites: " << p.rows[0].Int(2) << "\n";
        out << "  payout account: " << (p.rows[0].IsNull(3) ? "(not linked)" : p.rows[0].Text(3)) << "\n";
        out << "balances:\n";
        for (const auto& [currency, amount] : Balances(tx, player))
            out << "  " << currency << " " << Amount(currency, amount) << "\n";
        out << "statistics:\n";
        for (const Row& r :
             tx.Exec("SELECT name, period, value FROM stats WHERE player_id = ? ORDER BY name, period",
                     {player})
                 .rows)
            out << "  " << r.Text(0) << " period " << r.Int(1) << ": " << r.Int(2) << "\n";
        out << "last ledger rows:\n";
        for (const Row& r :
             tx.Exec("SELECT created_at, currency, delta, balance, reason, request_id FROM ledger "
                     "WHERE player_id = ? ORDER BY id DESC LIMIT 20",
                     {player})
                 .rows) {
            const std::string c = r.Text(1);
            // A plus sign is added by hand because a negative number brings its own minus: a PT
            // change of 500 shows as +500 and one of -500 as -500.
            out << "  " << FormatIsoUtc(r.Int(0) / 1000) << " " << c << " " << (r.Int(2) >= 0 ? "+" : "")
                << Amount(c, r.Int(2)) << " -> " << Amount(c, r.Int(3)) << " " << r.Text(4) << " ("
                << r.Text(5) << ")\n";
        }
        return Ok();
    });
    if (!st) {
        err << "pebble-backend: " << st.error().message << "\n";
        return 1;
    }
    return 0;
}

// A player's runs, newest first: when opened, level, how it was sent, the verdict and its figures.
int ShowRuns(Database& db, const std::string& player, std::ostream& out, std::ostream& err) {
    Status st = db.Transact(TxKind::Read, [&](Tx& tx) -> Status {
        if (!PlayerExists(tx, player))
            return Fail(ErrorCode::NotFound, "no player " + player);
        // The id breaks ties between runs opened in the same millisecond, so repeated listings
        // come out in the same order.
        QueryResult r = tx.Exec(
            "SELECT id, opened_at, level, offline, state, reason, game_ms, cpu_ms, log_bytes, credited_at "
            "FROM runs "
            "WHERE player_id = ? ORDER BY opened_at DESC, id LIMIT 100",
            {player});
        out << "runs of " << player << " (best verified level " << BestVerifiedLevel(tx, player) << ")\n";
        for (const Row& row : r.rows) {
            // An offline run shows the word offline in place of its id.
            out << "  " << FormatIsoUtc(row.Int(1) / 1000) << " level " << row.Int(2) << " "
                << (row.Int(3) ? "offline" : "run " + row.Text(0)) << ": " << row.Text(4);
            if (!row.Text(5).empty())
                out << " (" << row.Text(5) << ")";
            // The play time, replay cost and log size are shown together, and only when a play
            // time was recorded: 12500 ms prints as 12.5 s.
            if (row.Int(6) > 0)
                out << ", " << static_cast<double>(row.Int(6)) / 1000.0 << " s played, replay " << row.Int(7)
                    << " ms CPU, " << row.Int(8) << " bytes";
            // Only the presence of a credit time matters here; the time itself is not shown.
            if (!row.IsNull(9))
                out << ", credited";
            out << "\n";
        }
        return Ok();
    });
    if (!st) {
        err << "pebble-backend: " << st.error().message << "\n";
        return 1;
    }
    return 0;
}

// Adds to or takes from a balance, depending on the sign of the amount. The flags are all checked
// before the transaction starts, so a bad one changes nothing and returns 2.
int Credit(Database& db, const std::string& player, const std::map<std::string, std::string>& flags,
           std::ostream& out, std::ostream& err) {
    // A flag that was not given reads as empty, which the checks below refuse.
    auto get = [&](const char* k) -> std::string {
        auto it = flags.find(k);
        return it == flags.end() ? std::string() : it->second;
    };
    const std::string currency = get("currency"), amount_text = get("amount"), reason = get("reason");
    if (currency != kSats && currency != kPlumo) {
        err << "pebble-backend: --currency must be PT or PMO\n";
        return 2;
    }
    if (reason.empty()) {
        err << "pebble-backend: --reason is required\n";
        return 2;
    }
    // The sign is taken off first so that both parsers see only the magnitude: -250 is split into
    // the sign and 250, and the delta is put back together as -250. For PT a second minus is
    // refused by the digits test.
    const bool negative = !amount_text.empty() && amount_text[0] == '-';
    const std::string digits = negative ? amount_text.substr(1) : amount_text;
    std::optional<int64_t> amount;
    if (currency == kPlumo) {
        amount = ParseCents(digits);
    } else if (!digits.empty() && digits.size() < 16 &&
               digits.find_first_not_of("0123456789") == std::string::npos) {
        amount = std::stoll(digits);
    }
    // Covers an amount that did not parse as well as zero, which would change nothing.
    if (!amount || *amount == 0) {
        err << "pebble-backend: --amount must be a non-zero "
            << (currency == kPlumo ? "decimal with two places" : "integer") << "\n";
        return 2;
    }
    const int64_t delta = negative ? -*amount : *amount;
    SystemClock clock;
    // Passed along with the balance change and printed at the end, so that the operator can match
    // this command to its ledger row.
    const std::string request_id = "admin-" + RandomHex(6);
    auto balance = TransactValue<int64_t>(db, TxKind::Write, [&](Tx& tx) -> Result<int64_t> {
        // Looked up in the same transaction as the change, so an unknown player fails before
        // ChangeBalance is called.
        if (!PlayerExists(tx, player))
            return Fail(ErrorCode::NotFound, "no player " + player);
        // The admin prefix sets a change made by hand apart from others when the reason is read in
        // the ledger.
        return ChangeBalance(tx, {player, currency, delta, "admin: " + reason, request_id, clock.NowMs()});
    });
    if (!balance) {
        err << "pebble-backend: " << balance.error().message << "\n";
        return 1;
    }
    out << player << " " << currency << " " << (delta >= 0 ? "+" : "") << Amount(currency, delta) << " -> "
        << Amount(currency, *balance) << " (" << request_id << ")\n";
    return 0;
}

int Seed(Database& db, const Settings& settings, const std::string& board_name,
         const std::map<std::string, std::string>& flags, std::ostream& out, std::ostream& err) {
    const BoardSettings* board = settings.FindBoard(board_name);
    if (!board) {
        err << "pebble-backend: no board " << board_name << "\n";
        return 2;
    }
    // Tells a flag left out, which gives the fallback, from one that cannot be used, which gives
    // nothing. A minus sign is not a digit, so negative numbers fall in the second group.
    auto number = [&](const char* k, int64_t fallback, int64_t max) -> std::optional<int64_t> {
        auto it = flags.find(k);
        if (it == flags.end())
            return fallback;
        const std::string& t = it->second;
        // Ten digits are enough for the largest limit used here, 4294967295, and keep stoll far
        // from overflow; the limit itself is tested afterwards.
        if (t.empty() || t.size() > 10 || t.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const int64_t v = std::stoll(t);
        return v <= max ? std::optional<int64_t>(v) : std::nullopt;
    };
    // The fallback of 0 lies below the minimum on purpose: leaving out --players ends in the error
    // below, whereas a missing --seed quietly becomes 1.
    const auto players = number("players", 0, 10000000);
    const auto seed = number("seed", 1, 4294967295);
    if (!players || *players < 1) {
        err << "pebble-backend: --players must be 1 to 10000000\n";
        return 2;
    }
    if (!seed) {
        err << "pebble-backend: --seed must be 0 to 4294967295\n";
        return 2;
    }
    SystemClock clock;
    auto report = SeedBoard(db, *board, *players, static_cast<uint64_t>(*seed), clock.NowMs());
    if (!report) {
        err << "pebble-backend: " << report.error().message << "\n";
        return 1;
    }
    out << board->name << ": " << report->added << " synthetic players added";
    // Running the command again with the same seed can meet players that an earlier run added;
    // they are reported apart from the new ones.
    if (report->already > 0)
        out << ", " << report->already << " of seed " << *seed << " were on the board already";
    out << " (for load tests only)\n";
    return 0;
}

}  // namespace

int RunAdmin(const Settings& settings, const std::vector<std::string>& positional,
             const std::map<std::string, std::string>& flags, std::ostream& out, std::ostream& err) {
    // The form is checked before the database is opened, so a mistyped command neither opens nor
    // migrates a store.
    if (positional.size() != 2 || (positional[0] != "player" && positional[0] != "runs" &&
                                   positional[0] != "credit" && positional[0] != "seed-board")) {
        err << "pebble-backend: use 'admin player PLAYER_ID', 'admin runs PLAYER_ID', 'admin credit "
               "PLAYER_ID --currency PT|PMO "
               "--amount N --reason TEXT' or 'admin seed-board BOARD --players N [--seed S]'\n";
        return 2;
    }
    // A pool of one is enough, since a command runs its work on a single thread.
    auto db = OpenDatabase(settings.db, settings.durability_full, 1);
    if (!db) {
        err << "pebble-backend: " << db.error().message << "\n";
        return 1;
    }
    // Runs for the two showing commands as well, so even those can bring an older store up to the
    // current schema.
    Status migrated = Migrate(**db);
    if (!migrated) {
        err << "pebble-backend: " << migrated.error().message << "\n";
        return 1;
    }
    if (positional[0] == "player")
        return ShowPlayer(**db, positional[1], out, err);
    if (positional[0] == "runs")
        return ShowRuns(**db, positional[1], out, err);
    if (positional[0] == "seed-board")
        return Seed(**db, settings, positional[1], flags, out, err);
    // Credit is what remains after the test at the top. A new command needs a branch above as well
    // as its name in that test, or it would end up here.
    return Credit(**db, positional[1], flags, out, err);
}

}  // namespace pebble
