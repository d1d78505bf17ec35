/*
 * Checks the functions that read and change a player's two balances, sats (symbol BTC) and plumo
 * (symbol PMO). Each test signs in one player, sets up wins or credits on the server, then calls
 * the functions by name and compares the records they return. Plumo is kept in hundredths, so a
 * credit of 1275 reads back as 12.75. The rows of a table share one player, so their order
 * matters: a credit or a spent win carries over to the rows after it.
 */
#include "backend/model/ledger.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;
class EconomyTest : public StoreTest {};

TEST_P(EconomyTest, ReadFunctionsAnswerWithTheirRecords) {
    Player p = srv().SignIn("dev-1");
    srv().GrantWins(p.id, 1200);  // a high score is a verified level
    srv().Credit(p.id, kPlumo, 1275);
    srv().Credit(p.id, kSats, 42);
    json created = srv().Result(p, "createUser");
    EXPECT_EQ(created["type"], "createUser");
    EXPECT_EQ(created["success"], true);
    EXPECT_EQ(srv().Result(p, "createUser"), created);  // the same answer every time
    struct Case {
        const char* function;
        json args;
        json expect;
    };
    // getPoints and GetBalance for BTC read the same 42 sats, but the first answers with text and
    // the second with a number. The two UpdateHighScore rows must keep their order: 900 sent after
    // 1200 still answers 1200, because a lower score does not replace a higher one.
    const Case cases[] = {
        {"getPlumo", nullptr, {{"type", "getPlumo"}, {"success", true}, {"data", 12.75}}},
        {"GetBalance", {{"symbol", "PMO"}}, {{"type", "GetBalance"}, {"success", true}, {"data", 12.75}}},
        {"GetBalance", {{"symbol", "BTC"}}, {{"type", "GetBalance"}, {"success", true}, {"data", 42}}},
        {"GetBalance", {{"symbol", "EUR"}}, {{"type", "GetBalance"}, {"success", false}, {"data", 0}}},
        {"getPoints", nullptr, {{"type", "getPoints"}, {"success", true}, {"data", "42"}}},
        {"getsatRedeemed", nullptr, {{"type", "getsatRedeemed"}, {"success", true}, {"data", "0"}}},
        {"UpdateHighScore",
         {{"amount", 1200}},
         {{"type", "UpdateHighScore"}, {"success", true}, {"data", "1200"}}},
        {"UpdateHighScore",
         {{"amount", 900}},
         {{"type", "UpdateHighScore"}, {"success", true}, {"data", "1200"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(srv().Result(p, c.function, c.args), c.expect) << c.function << c.args.dump();
}

TEST_P(EconomyTest, UpdateBalanceCreditsOnlyWithinItsRules) {
    Player p = srv().SignIn("dev-1");
    srv().GrantWins(p.id, 1, 2);  // two verified wins: two level credits
    struct Row {
        int64_t amount;
        const char* reason;
        const char* symbol;
        bool ok;
        int64_t sats_after;
        int64_t pmo_cents_after;
    };
    // The two "after" columns are running totals. The refused LevelComplete rows must not use up
    // the second win, or the last row, which takes plumo from 100 to 200, would fail.
    const Row rows[] = {
        {1, "LevelComplete", "PMO", true, 0, 100},
        {2, "LevelComplete", "PMO", false, 0, 100},
        {1, "LevelComplete", "BTC", false, 0, 100},
        {50, "Spinner", "BTC", false, 0, 100},  // no spin drawn (the wheel's own test)
        {10, "Follow", "BTC", true, 10, 100},
        {5, "Follow", "BTC", false, 10, 100},
        {10, "Follow", "PMO", false, 10, 100},
        {10, "Follow", "BTC", true, 20, 100},
        {10, "Follow", "BTC", true, 30, 100},
        {10, "Follow", "BTC", false, 30, 100},  // three follow links, three rewards
        {100, "Cheat", "BTC", false, 30, 100},
        {1, "LevelComplete", "PMO", true, 30, 200},
    };
    for (const Row& r : rows) {
        json a = srv().Result(p, "UpdateBalance",
                              {{"amount", r.amount}, {"type", r.reason}, {"symbol", r.symbol}});
        EXPECT_EQ(a["type"], "UpdateBalance");
        EXPECT_EQ(a["success"], r.ok) << r.reason << " " << r.amount << " " << r.symbol << ": " << a.dump();
        if (!r.ok) {
            EXPECT_TRUE(a["data"].is_string());
        }
        // Balances are read after refusals too, so a refused row that still moved money fails at
        // that row and not at the end.
        EXPECT_EQ(srv().Balance(p.id, kSats), r.sats_after) << r.reason << " " << r.amount;
        EXPECT_EQ(srv().Balance(p.id, kPlumo), r.pmo_cents_after) << r.reason << " " << r.amount;
    }
    // The ledger must add up to the balances: three follow rewards of 10 and two level credits of
    // 100.
    EXPECT_EQ(srv().LedgerSum(p.id, kSats), 30);
    EXPECT_EQ(srv().LedgerSum(p.id, kPlumo), 200);
    // An amount sent as text is a malformed call and gets a 400, not a refusal record.
    EXPECT_EQ(
        srv().Call(p, "UpdateBalance", {{"amount", "10"}, {"type", "Follow"}, {"symbol", "BTC"}}).status,
        400);
}

TEST_P(EconomyTest, AddPlumoAndSubtractPoint) {
    Player p = srv().SignIn("dev-1");
    srv().GrantWins(p.id, 1, 2);  // a verified win beyond the one credited: the refusals keep it
    struct Row {
        json args;
        bool ok;
    };
    // One win is still open after the first row, so the refusals below come from their own
    // arguments and not from a lack of wins.
    const Row rows[] = {
        {{{"score", 1}, {"type", "LevelComplete"}, {"timestamp", 1709546400}, {"isTournamentFee", false}},
         true},
        {{{"score", 5}, {"type", "LevelComplete"}, {"timestamp", 1709546400}, {"isTournamentFee", false}},
         false},
        {{{"score", 1}, {"type", "Gift"}, {"timestamp", 1709546400}, {"isTournamentFee", false}}, false},
        {{{"score", 10}, {"type", "LevelComplete"}, {"timestamp", 1709546400}, {"isTournamentFee", true}},
         false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(srv().Result(p, "addPlumo", r.args)["success"], r.ok) << r.args.dump();
    EXPECT_EQ(srv().Balance(p.id, kPlumo), 100);
    srv().Credit(p.id, kSats, 30);
    // Taking 31 from 30 is refused as a whole. The next call takes exactly 30 and answers "0",
    // which shows that the refused one took nothing.
    EXPECT_EQ(srv().Result(p, "subtractPoint", {{"amount", 31}})["success"], false);
    EXPECT_EQ(srv().Result(p, "subtractPoint", {{"amount", 30}})["data"], "0");
}

PEBBLE_BOTH_STORES(EconomyTest);

}  // namespace
}  // namespace pebble::test
