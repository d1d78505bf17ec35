/*
 * Reads the store after a load run and turns what it finds into an AuditReport: broken rules go to
 * problems, counts for the output go to figures. Audit at the bottom runs the checks in order, and
 * each does its queries inside a read transaction opened through Read. The checks share nothing
 * but the report they append to, so one that fails does not stop the next. Most rules compare two
 * records of the same event, such as a balance with its ledger or a payout with its debit. The
 * last check needs the driver's Tally and sets the store against the answers the clients received.
 */
#include "bench/load/audit.h"

#include <map>
#include <nlohmann/json.hpp>

namespace pebble::load {
namespace {

// Divides a millisecond timestamp into a whole day number: 90,000,000 / 86,400,000 is day 1. It is
// pasted into the SQL as an integer, so the database divides integers too and drops the remainder.
constexpr int64_t kDayMs = 86'400'000;

// Runs one read transaction; a store error becomes a problem of the report.
template <class F>
void Read(Database& db, AuditReport& report, const char* what, F&& body) {
    // The body reports through its captures, so the transaction itself has nothing to return but
    // Ok. The report is not part of the transaction: lines the body has already added stay in it
    // when the transaction ends in an error.
    Status st = db.Transact(TxKind::Read, [&](Tx& tx) -> Status {
        body(tx);
        return Ok();
    });
    // A check that could not read its tables has to fail the audit. Without this line the report
    // would hold no problem for it, and ok() would be true for rules that were not looked at.
    if (!st)
        report.problems.push_back(std::string("could not read ") + what + ": " + st.error().message);
}

// Compares the two tables from both sides, balances to ledger and then ledger to balances, and
// finally walks the ledger's own running balance. Each query finds a kind of damage the others can
// miss.
void CheckBalancesAgainstLedger(Database& db, AuditReport& r) {
    Read(db, r, "balances", [&](Tx& tx) {
        // The LEFT JOIN keeps a balance that has no ledger rows, and COALESCE gives it a total of
        // 0, so such a balance passes only when its amount is 0 as well.
        QueryResult rows = tx.Exec(
            "SELECT b.player_id, b.currency, b.amount, COALESCE(l.total, 0) FROM balances b LEFT JOIN "
            "(SELECT player_id, currency, SUM(delta) AS total FROM ledger GROUP BY player_id, currency) l "
            "ON l.player_id = b.player_id AND l.currency = b.currency");
        int64_t wrong = 0;
        for (const Row& row : rows.rows) {
            if (row.Int(2) != row.Int(3)) {
                // The increment sits inside the condition, so the count goes on after the detailed
                // lines stop. With 8 wrong balances the report gets five of these lines and then
                // the summary line with the number 8.
                if (++wrong <= 5)
                    r.problems.push_back("balance " + row.Text(1) + " of " + row.Text(0) + " is " +
                                         std::to_string(row.Int(2)) + ", its ledger adds up to " +
                                         std::to_string(row.Int(3)));
            }
            // Tested apart from the ledger comparison: a negative balance that its ledger agrees
            // with is still a problem. SR is the one currency allowed below zero here.
            if (row.Int(2) < 0 && row.Text(1) != "SR")
                r.problems.push_back("balance " + row.Text(1) + " of " + row.Text(0) + " is negative");
        }
        if (wrong > 5)
            r.problems.push_back(std::to_string(wrong) + " balances disagree with their ledger");
        r.figures.push_back("balances checked against the ledger: " + std::to_string(rows.rows.size()));

        // The first query starts from balances and cannot see a ledger group without a balance
        // row. DISTINCT makes this a count of player and currency pairs, not of ledger rows.
        QueryResult orphans = tx.Exec(
            "SELECT COUNT(*) FROM (SELECT DISTINCT player_id, currency FROM ledger) l WHERE NOT EXISTS "
            "(SELECT 1 FROM balances b WHERE b.player_id = l.player_id AND b.currency = l.currency)");
        // COUNT(*) without a GROUP BY returns exactly one row even on empty tables, so reading row
        // 0 here and in the counts below does not depend on there being data.
        if (orphans.rows.at(0).Int(0) != 0)
            r.problems.push_back(std::to_string(orphans.rows[0].Int(0)) + " ledgers have no balance row");

        // Each row's running balance follows from the row before it of the same balance.
        QueryResult chain = tx.Exec(
            "SELECT COUNT(*) FROM (SELECT balance, delta, LAG(balance) OVER (PARTITION BY player_id, "
            "currency "
            "ORDER BY id) AS prev FROM ledger) t WHERE t.balance <> COALESCE(t.prev, 0) + t.delta");
        // Deltas of +100 and then -30 must carry balances of 100 and 70. The first row of a
        // balance has no predecessor, so LAG is null and the chain starts from 0. This catches a
        // wrong stored running balance even where the deltas add up to the right amount.
        if (chain.rows.at(0).Int(0) != 0)
            r.problems.push_back(std::to_string(chain.rows[0].Int(0)) +
                                 " ledger rows do not follow from the row before them");
        QueryResult count = tx.Exec("SELECT COUNT(*) FROM ledger");
        r.figures.push_back("ledger rows: " + std::to_string(count.rows.at(0).Int(0)));
    });
}

// Holds payouts to the daily cap twice, by player and by receiving account, then matches them with
// the ledger. The cap comes from AuditOptions and has to equal the one the servers ran with, or
// the findings mean nothing.
void CheckPayoutCaps(Database& db, const AuditOptions& o, AuditReport& r) {
    Read(db, r, "payouts", [&](Tx& tx) {
        // Sats leave through payouts; a failed one was reversed and does not count.
        const std::string sats = "FROM payouts WHERE currency = 'PT' AND status <> 'failed' ";
        // The day expression is repeated in GROUP BY, so sums restart at each day boundary and not
        // after a sliding 24 hours. The comparison is strict: with a cap of 200, a day's total of
        // 200 passes and 201 is reported.
        QueryResult per_player = tx.Exec(
            "SELECT player_id, created_at / " + std::to_string(kDayMs) + " AS day, SUM(amount) " + sats +
                "GROUP BY player_id, created_at / " + std::to_string(kDayMs) + " HAVING SUM(amount) > ?",
            {o.daily_cap_sats});
        for (const Row& row : per_player.rows)
            r.problems.push_back("player " + row.Text(0) + " was paid " + std::to_string(row.Int(2)) +
                                 " sats on day " + std::to_string(row.Int(1)) + ", over the cap of " +
                                 std::to_string(o.daily_cap_sats));
        // Several players can be linked to one account, and each can stay under the cap while the
        // account does not: two players paid 150 each make 300 for one target, over a cap of 200.
        QueryResult per_account =
            tx.Exec("SELECT target, created_at / " + std::to_string(kDayMs) + " AS day, SUM(amount) " + sats +
                        "GROUP BY target, created_at / " + std::to_string(kDayMs) + " HAVING SUM(amount) > ?",
                    {o.daily_cap_sats});
        for (const Row& row : per_account.rows)
            r.problems.push_back("payout account " + row.Text(0) + " received " + std::to_string(row.Int(2)) +
                                 " sats on day " + std::to_string(row.Int(1)) + ", over the cap of " +
                                 std::to_string(o.daily_cap_sats));
        // SUM over no rows is null, so COALESCE keeps the figure at 0 when nothing was paid out.
        QueryResult total = tx.Exec("SELECT COUNT(*), COALESCE(SUM(amount), 0) " + sats);
        r.figures.push_back("sats payouts: " + std::to_string(total.rows.at(0).Int(0)) + " for " +
                            std::to_string(total.rows[0].Int(1)) + " sats");
        // A payout row always comes with its debit in the ledger.
        QueryResult unbacked = tx.Exec(
            "SELECT COUNT(*) FROM payouts p WHERE p.currency = 'PT' AND NOT EXISTS (SELECT 1 FROM ledger l "
            "WHERE l.player_id = p.player_id AND l.request_id = p.request_id AND l.currency = 'PT' AND "
            "l.delta = -p.amount)");
        // A payout of 40 needs a ledger row of -40 with the same player and request id. This query
        // does not filter on status, so a failed payout must have its original debit too.
        if (unbacked.rows.at(0).Int(0) != 0)
            r.problems.push_back(std::to_string(unbacked.rows[0].Int(0)) +
                                 " payouts have no debit in the ledger");
    });
}

// Looks for tournament money moved twice: a prize booked again, a player enrolled again, or a
// number of fees that differs from the number of enrolments.
void CheckPrizes(Database& db, AuditReport& r) {
    Read(db, r, "prizes", [&](Tx& tx) {
        // The request id is what identifies a prize, so two ledger rows sharing one mean a second
        // payment. The prefix has to match the ids given to prizes, and CheckAgainstTally relies
        // on the same prefix to leave them out.
        QueryResult twice = tx.Exec(
            "SELECT request_id, COUNT(*) FROM ledger WHERE request_id LIKE 'prize-%' GROUP BY request_id "
            "HAVING COUNT(*) > 1");
        for (const Row& row : twice.rows)
            r.problems.push_back("tournament prize " + row.Text(0) + " was paid " +
                                 std::to_string(row.Int(1)) + " times");
        // The inner query yields one row per board, period and player that occurs more than once,
        // so the outer count is the number of such triples, not of surplus rows.
        QueryResult enrolled = tx.Exec(
            "SELECT COUNT(*) FROM (SELECT board, period, player_id FROM enrolments GROUP BY board, period, "
            "player_id HAVING COUNT(*) > 1) t");
        if (enrolled.rows.at(0).Int(0) != 0)
            r.problems.push_back("a player is enrolled twice in one tournament period");
        QueryResult fees = tx.Exec("SELECT COUNT(*) FROM enrolments");
        QueryResult fee_rows =
            tx.Exec("SELECT COUNT(*) FROM ledger WHERE reason LIKE 'tournament fee %' AND delta < 0");
        // Enrolments and fees are compared as totals over the whole store. The delta < 0 condition
        // keeps a credit with the same reason text from counting as a fee.
        if (fees.rows.at(0).Int(0) != fee_rows.rows.at(0).Int(0))
            r.problems.push_back(std::to_string(fee_rows.rows[0].Int(0)) +
                                 " tournament fees were taken for " + std::to_string(fees.rows[0].Int(0)) +
                                 " enrolments");
        r.figures.push_back("tournament enrolments: " + std::to_string(fees.rows[0].Int(0)));
    });
}

// A count the store must hold at zero, else the problem `what` with the count.
void ExpectNone(Tx& tx, AuditReport& r, const std::string& sql, const std::string& what) {
    // The query has to return a row with an integer in its first column, which a plain SELECT
    // COUNT(*) does. It runs in the caller's transaction.
    const int64_t n = tx.Exec(sql).rows.at(0).Int(0);
    if (n != 0)
        r.problems.push_back(std::to_string(n) + " " + what);
}

// Level credits, wheel prizes and referral rewards each come from a record the server made
// itself, and each such record pays once.
void CheckEarnedCredits(Database& db, AuditReport& r) {
    Read(db, r, "runs, spins and referral rewards", [&](Tx& tx) {
        // Compares numbers of rows, not amounts: a player with three LevelComplete rows in the
        // ledger needs exactly three runs with credited_at set.
        ExpectNone(
            tx, r,
            "SELECT COUNT(*) FROM (SELECT player_id FROM ledger WHERE reason = 'LevelComplete' GROUP BY "
            "player_id) l WHERE (SELECT COUNT(*) FROM ledger x WHERE x.player_id = l.player_id AND "
            "x.reason = 'LevelComplete') <> (SELECT COUNT(*) FROM runs u WHERE u.player_id = l.player_id "
            "AND u.credited_at IS NOT NULL)",
            "players were paid a number of level credits other than their credited runs");
        ExpectNone(tx, r, "SELECT COUNT(*) FROM runs WHERE credited_at IS NOT NULL AND state <> 'won'",
                   "runs were credited without a won verdict");
        // The same comparison for the wheel, with Spinner rows against spins that have claimed_at
        // set.
        ExpectNone(
            tx, r,
            "SELECT COUNT(*) FROM (SELECT player_id FROM ledger WHERE reason = 'Spinner' GROUP BY "
            "player_id) l WHERE (SELECT COUNT(*) FROM ledger x WHERE x.player_id = l.player_id AND "
            "x.reason = 'Spinner') <> (SELECT COUNT(*) FROM spins s WHERE s.player_id = l.player_id AND "
            "s.claimed_at IS NOT NULL)",
            "players were paid a number of wheel prizes other than their claimed spins");
        ExpectNone(tx, r, "SELECT COUNT(*) FROM spins WHERE claimed_at IS NOT NULL AND category <> 'Money'",
                   "spins that drew no sats were claimed");
        ExpectNone(tx, r,
                   "SELECT COUNT(*) FROM (SELECT player_id FROM ledger WHERE reason = 'referral' GROUP BY "
                   "player_id HAVING COUNT(*) > 1) t",
                   "players were paid a referral reward more than once");
        // The equals sign compares two truth values, so a row is counted when both are true
        // (waiting, yet booked) or both are false (paid, yet not booked). Waiting without a ledger
        // row and paid with one are the two states that pass.
        ExpectNone(
            tx, r,
            "SELECT COUNT(*) FROM referral_rewards w WHERE (w.paid_at IS NULL) = EXISTS (SELECT 1 FROM "
            "ledger l WHERE l.player_id = w.player_id AND l.reason = 'referral')",
            "waiting referral rewards disagree with the ledger (paid but not booked, or booked "
            "while waiting)");
        ExpectNone(
            tx, r,
            "SELECT COUNT(*) FROM referral_rewards w WHERE w.paid_at IS NOT NULL AND NOT EXISTS (SELECT 1 "
            "FROM runs u WHERE u.player_id = w.player_id AND u.state = 'won')",
            "referral rewards were paid to players without a won run");
        // Both sums are null on an empty runs table, hence COALESCE, so the figure reads 0 for a
        // load that opened no run.
        QueryResult runs = tx.Exec(
            "SELECT COUNT(*), COALESCE(SUM(CASE WHEN state = 'won' THEN 1 ELSE 0 END), 0), "
            "COALESCE(SUM(CASE WHEN credited_at IS NOT NULL THEN 1 ELSE 0 END), 0) FROM runs");
        const Row& row = runs.rows.at(0);
        r.figures.push_back("runs: " + std::to_string(row.Int(0)) + ", won " + std::to_string(row.Int(1)) +
                            ", credited " + std::to_string(row.Int(2)));
    });
}

// Rebuilds what each player should hold from the answers the clients got, then checks idempotency
// records and won runs in the same way. It assumes the tally covers the player activity in this
// store, since ledger rows the tally does not explain show up as differences.
void CheckAgainstTally(Database& db, const Tally& tally, AuditReport& r) {
    Read(db, r, "the ledger per player", [&](Tx& tx) {
        // Credits and debits the harness did not ask for (an operator's, a prize) are left out.
        QueryResult rows = tx.Exec(
            "SELECT player_id, currency, SUM(delta) FROM ledger WHERE currency IN ('PT', 'PMO') AND reason "
            "NOT "
            "LIKE 'admin: %' AND request_id NOT LIKE 'prize-%' GROUP BY player_id, currency");
        // Keyed by player and currency, which is also what the query groups by, so no entry
        // overwrites another.
        std::map<std::pair<std::string, std::string>, int64_t> stored;
        for (const Row& row : rows.rows)
            stored[{row.Text(0), row.Text(1)}] = row.Int(2);
        // Returns 0 for an unknown player or currency. The tally is const, so operator[], which
        // would insert the missing entry, cannot be used.
        auto get = [](const auto& m, const std::string& p, const char* c) -> int64_t {
            auto it = m.find(p);
            if (it == m.end())
                return 0;
            auto jt = it->second.find(c);
            return jt == it->second.end() ? 0 : jt->second;
        };
        // Used as a sorted set holding the players of both sides. Taking one side alone would miss
        // either a credit that was acknowledged but not stored, or ledger rows for a player with
        // no acknowledged change.
        std::map<std::string, bool> players;
        for (const auto& [key, v] : stored)
            players[key.first] = true;
        for (const auto& [p, by] : tally.expected)
            players[p] = true;
        int64_t wrong = 0;
        for (const auto& [p, unused] : players) {
            for (const char* cur : {"PT", "PMO"}) {
                // An unanswered call may or may not have taken effect, so it widens the allowed
                // range. With 120 acknowledged, an unanswered debit of 30 and an unanswered credit
                // of 50, anything from 90 to 170 passes. The entries of unknown_down are negative
                // already, so they are added.
                const int64_t want = get(tally.expected, p, cur);
                const int64_t lo = want + get(tally.unknown_down, p, cur);
                const int64_t hi = want + get(tally.unknown_up, p, cur);
                auto it = stored.find({p, cur});
                const int64_t have = it == stored.end() ? 0 : it->second;
                if ((have < lo || have > hi) && ++wrong <= 5)
                    r.problems.push_back("player " + p + " holds " + std::to_string(have) + " " + cur +
                                         " in the ledger; the answers it was given add up to " +
                                         std::to_string(want) +
                                         (lo != hi ? " (" + std::to_string(lo) + " to " + std::to_string(hi) +
                                                         " with unanswered calls)"
                                                   : ""));
            }
        }
        if (wrong > 5)
            r.problems.push_back(std::to_string(wrong) + " balances disagree with the answers given");
        r.figures.push_back("players checked against the answers they were given: " +
                            std::to_string(players.size()));

        // A replayed answer must be the answer given the first time.
        QueryResult keys = tx.Exec("SELECT player_id, key, answer FROM idempotency");
        int64_t mismatched = 0, found = 0;
        for (const Row& row : keys.rows) {
            // A record whose call the tally does not list as answered, such as one the client gave
            // up on, has nothing to be compared with and is skipped.
            auto it = tally.answered.find({row.Text(0), row.Text(1)});
            if (it == tally.answered.end())
                continue;
            ++found;
            // Parsing without exceptions turns a damaged answer into a discarded value. That is no
            // object, so it counts as unsuccessful below instead of ending the check.
            nlohmann::json a = nlohmann::json::parse(row.Text(2), nullptr, false);
            // Has to stay the same test as the one in Driver::Run that fills tally.answered, or
            // equal answers would be reported as different.
            const bool ok = a.is_object() && a.contains("function_result") &&
                            a["function_result"].is_object() && a["function_result"].value("success", false);
            if (ok != it->second && ++mismatched <= 5)
                r.problems.push_back("idempotency key " + row.Text(1) + " of " + row.Text(0) +
                                     " records an answer other than the one the client got");
        }
        // Refused calls are in tally.answered too, so a refusal has to leave its record just as a
        // success does.
        if (found < static_cast<int64_t>(tally.answered.size()))
            r.problems.push_back(std::to_string(static_cast<int64_t>(tally.answered.size()) - found) +
                                 " answered calls left no idempotency record");
        r.figures.push_back("idempotency records checked: " + std::to_string(found));

        // No win the server told a player it had verified is missing from the store.
        int64_t lost = 0;
        // The lookup asks for the run id, the player and the state together, so a run stored under
        // another player or still undecided counts as lost.
        for (const auto& [player, run] : tally.won_runs) {
            QueryResult won =
                tx.Exec("SELECT 1 FROM runs WHERE id = ? AND player_id = ? AND state = 'won'", {run, player});
            if (won.empty() && ++lost <= 5)
                r.problems.push_back(std::string("run ").append(run).append(" of ").append(player).append(
                    " was answered as won and is not stored so"));
        }
        if (lost > 5)
            r.problems.push_back(std::to_string(lost) + " runs answered as won are not stored so");
        r.figures.push_back("runs answered as won, found won: " +
                            std::to_string(static_cast<int64_t>(tally.won_runs.size()) - lost));
    });
}

}  // namespace

// Call it once the load has ended. The checks use separate transactions and so do not share one
// snapshot, and a write landing between them or after the tally was taken could show up as a
// difference.
AuditReport Audit(Database& db, const AuditOptions& options) {
    AuditReport report;
    CheckBalancesAgainstLedger(db, report);
    CheckPayoutCaps(db, options, report);
    CheckPrizes(db, report);
    CheckEarnedCredits(db, report);
    // Without a tally only the store's agreement with itself is audited.
    if (options.tally)
        CheckAgainstTally(db, *options.tally, report);
    return report;
}

}  // namespace pebble::load
