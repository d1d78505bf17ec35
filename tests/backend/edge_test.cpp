// Requests refused where they arrive: reused idempotency keys, NUL characters, numbers out of range
// and redirect addresses nobody registered.
#include "backend/model/ledger.h"
#include "backend/providers/sandbox.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;

class EdgeTest : public StoreTest {};

TEST_P(EdgeTest, AnIdempotencyKeyIsBoundToItsRequest) {
    Player p = srv().SignIn("dev-1");
    // The link and the balance are there so that neither a missing payout account nor a lack of
    // sats can be what stops the withdraw below.
    srv().LinkPayout(p, "kim");
    srv().Credit(p.id, kSats, 100);
    Reply first = srv().Call(p, "addPoint", {{"amount", 5}}, "k-1");
    ASSERT_EQ(first.status, 200);
    struct Case {
        const char* function;
        json args;
        int status;
    };
    // Every row reuses k-1, which was first spent on addPoint with 5. Another amount, no arguments
    // at all, or another function with the same arguments counts as a different request.
    const Case cases[] = {
        {"addPoint", {{"amount", 5}}, 200},  // the same request: the first answer again
        {"addPoint", {{"amount", 6}}, 422},      {"addPoint", nullptr, 422},
        {"withdraw", {{"amount", 5}}, 422},  // not told it succeeded when it never ran
        {"subtractPoint", {{"amount", 5}}, 422},
    };
    for (const Case& c : cases) {
        Reply r = srv().Call(p, c.function, c.args, "k-1");
        EXPECT_EQ(r.status, c.status) << c.function << " " << c.args.dump() << ": " << r.body.dump();
        if (c.status == 200)
            EXPECT_EQ(r.body, first.body);
        else
            EXPECT_EQ(r.body["error"]["code"], "idempotency_key_reused");
    }
    // 100 + 5: the repeated request gave back the first answer without crediting again, and the
    // refused subtractPoint took nothing.
    EXPECT_EQ(srv().Balance(p.id, kSats), 105);
    EXPECT_EQ(srv().PayoutStatus(p.id), "");
    // Another player's key of the same name is their own.
    Player q = srv().SignIn("dev-2");
    EXPECT_EQ(srv().Call(q, "addPoint", {{"amount", 6}}, "k-1").status, 200);
    // After 24 hours the key is free for another request.
    srv().clock.AdvanceMs(24LL * 3600 * 1000 + 1);
    // The ticket from before the jump has expired, so the player signs in again. The account is
    // the same one, so its 105 sats carry over and 6 more make 111.
    p = srv().SignIn("dev-1");
    Reply later = srv().Call(p, "addPoint", {{"amount", 6}}, "k-1");
    EXPECT_EQ(later.status, 200);
    EXPECT_EQ(later.body["function_result"]["data"], "111");
}

TEST_P(EdgeTest, TextWithANulCharacterIsRefused) {
    Player a = srv().SignIn("a");
    // The length is passed because a string built from the literal alone would stop at the NUL and
    // hold just "a". That is the device id player a signed in with, so a server that cut the text
    // there would answer with a's account instead of an error.
    const std::string nul("a\0b", 3);
    Reply signin = srv().Request("POST", "/v1/auth/device", "",
                                 {{"title_id", "pebble-dev"}, {"device_id", nul}, {"create_account", true}});
    EXPECT_EQ(signin.status, 400) << signin.body.dump();
    EXPECT_EQ(
        srv().Request("PUT", "/v1/account/display-name", a.ticket, {{"display_name", "abc" + nul}}).status,
        400);
    // Here the NUL comes last. Without it this text is an existing player id, and the one in the
    // next call is the symbol BTC, so text cut at the NUL would match something real.
    EXPECT_EQ(srv().Call(a, "RedeemReferral", {{"referralCode", a.id + std::string(1, '\0')}}).status, 400);
    EXPECT_EQ(srv().Call(a, "GetBalance", {{"symbol", std::string("BTC\0", 4)}}).status, 400);
    // A backslash followed by "u0000" is plain text, not a NUL.
    Reply plain =
        srv().Request("POST", "/v1/auth/device", "",
                      {{"title_id", "pebble-dev"}, {"device_id", "a\\u0000b"}, {"create_account", true}});
    // JSON escapes the backslash itself, so the server receives the six characters as typed and
    // opens a separate account for this device id.
    EXPECT_EQ(plain.status, 200);
    EXPECT_NE(plain.body["player_id"], a.id);
}

TEST_P(EdgeTest, NumbersOutsideTheirRangeAreRefusedNotWrapped) {
    Player p = srv().SignIn("dev-1");
    // Both are held as unsigned JSON numbers. Converted to int64_t, the largest one would become
    // -1 and 2^63 the lowest negative value, so a missing range check would show up as a quite
    // different number.
    const json max_u64 = std::numeric_limits<uint64_t>::max();
    const json two_63 = uint64_t{1} << 63;
    struct Case {
        const char* path;
        json body;
    };
    // A statistic may go up to 2147483647, so 2147483648 is the first value refused. In the
    // addPlumo row only the timestamp is out of range.
    const Case cases[] = {
        {"/v1/statistics", {{"statistics", {{{"name", "AllTime"}, {"value", max_u64}}}}}},
        {"/v1/statistics", {{"statistics", {{{"name", "AllTime"}, {"value", two_63}}}}}},
        {"/v1/statistics", {{"statistics", {{{"name", "AllTime"}, {"value", 2147483648LL}}}}}},
        {"/v1/functions/addPoint", {{"args", {{"amount", max_u64}}}}},
        {"/v1/functions/subtractPoint", {{"args", {{"amount", max_u64}}}}},
        {"/v1/functions/UpdateHighScore", {{"args", {{"amount", two_63}}}}},
        {"/v1/functions/addPlumo",
         {{"args",
           {{"score", 1}, {"type", "LevelComplete"}, {"timestamp", max_u64}, {"isTournamentFee", false}}}}},
    };
    for (const Case& c : cases) {
        Reply r = srv().Request("POST", c.path, p.ticket, c.body);
        EXPECT_EQ(r.status, 400) << c.path << " " << c.body.dump() << ": " << r.body.dump();
    }
    // A debit of -1 would be a credit, so the sums are checked as well as the statuses: no row may
    // have left an entry that changes them.
    EXPECT_EQ(srv().LedgerSum(p.id, kSats), 0);
    EXPECT_EQ(srv().LedgerSum(p.id, kPlumo), 0);
    // The largest value of each field still works (for a player who has won that far).
    srv().GrantWins(p.id, 2147483647);
    EXPECT_EQ(srv()
                  .Request("POST", "/v1/statistics", p.ticket,
                           {{"statistics", {{{"name", "AllTime"}, {"value", 2147483647}}}}})
                  .status,
              200);
}

TEST_P(EdgeTest, TheSandboxRedirectsOnlyToRegisteredAddresses) {
    // This client does not follow redirects unless told to, so a 302 and its Location header stay
    // visible to the test.
    httplib::Client c("127.0.0.1", srv().port());
    // The configured client id keeps the redirect address as the only thing wrong in the refused
    // calls.
    const std::string client = srv().services().settings.zbd.client_id;
    const std::string foreign = "https://attacker.example/cb";
    auto authorize = [&](const std::string& redirect) {
        return c.Get(("/sandbox/zbd/v0/oauth2/authorize?redirect_uri=" + redirect + "&client_id=" + client +
                      "&code_challenge=" + kChallenge + "&code_challenge_method=S256&state=s")
                         .c_str());
    };
    auto approve = [&](const std::string& redirect) {
        return c.Post("/sandbox/zbd/v0/oauth2/approve", httplib::Params{{"client_id", client},
                                                                        {"redirect_uri", redirect},
                                                                        {"code_challenge", kChallenge},
                                                                        {"state", "s"},
                                                                        {"gamertag", "g"}});
    };
    auto wallet_approve = [&](const std::string& redirect) {
        return c.Post(
            "/sandbox/wallet/approve",
            httplib::Params{{"redirectUrl", redirect}, {"email", "w@example.com"}, {"decision", "approve"}});
    };
    // An address that merely extends the registered one by a path or a query is refused like a
    // foreign one, and so is one with its scheme in capitals.
    for (const std::string& bad : {foreign, std::string(kRedirect) + "/x", std::string(kRedirect) + "?a=b",
                                   std::string("PEBBLE://zbd-callback")}) {
        auto page = authorize(bad);
        // The result is empty when no reply arrived, and it must not be dereferenced then, so the
        // test stops here instead of going on.
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 400) << bad;
        // The approve form can be posted without opening the page first, so it has to check the
        // address on its own.
        auto r = approve(bad);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << bad;
        EXPECT_FALSE(r->has_header("Location")) << bad;
    }
    for (const std::string& bad : {foreign, std::string("app://pebble-legion/connect.attacker.example")}) {
        auto page = c.Get(("/sandbox/wallet/login?apiKey=k&redirectUrl=" + bad).c_str());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 400) << bad;
        auto r = wallet_approve(bad);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << bad;
        EXPECT_FALSE(r->has_header("Location")) << bad;
    }
    // The same helpers succeed with the registered addresses, which shows that the 400s above come
    // from the address and not from another parameter.
    EXPECT_EQ(authorize(kRedirect)->status, 200);
    EXPECT_EQ(approve(kRedirect)->status, 302);
    EXPECT_EQ(wallet_approve("app://pebble-legion/connect")->status, 302);
}

PEBBLE_BOTH_STORES(EdgeTest);

}  // namespace
}  // namespace pebble::test
