/*
 * Covers linking outside accounts and paying out to them: the PKCE code exchange for the payout
 * account, the wallet login and its token, and the withdrawals that follow. The sandbox routes of
 * the test server play both outside services, and their payment records show what was really sent.
 * A flow starts with an approval that yields a code or token, which the player then links through
 * a game function before withdrawing. Balances are checked next to the payments, so a refusal must
 * neither debit the player nor pay anyone.
 */
#include "backend/core/crypto.h"
#include "backend/model/ledger.h"
#include "backend/providers/sandbox.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;

TEST(PkceCheckTest, MatchesTheRfc7636Example) {
    EXPECT_EQ(Sha256Base64Url(kVerifier), kChallenge);
    EXPECT_TRUE(PkceS256Matches(kVerifier, kChallenge));
    // Dropping the first character and appending another keeps the length, so this is refused for
    // its content, while "short" below is far from a valid verifier in length too.
    EXPECT_FALSE(PkceS256Matches(std::string(kVerifier).substr(1) + "A", kChallenge));
    EXPECT_FALSE(PkceS256Matches("short", kChallenge));
}

// Returns the value as it stands in the URL, still percent-encoded, or an empty string if the name
// is absent.
std::string QueryValue(const std::string& url, const std::string& name) {
    const size_t at = url.find(name + "=");
    if (at == std::string::npos)
        return {};
    const size_t start = at + name.size() + 1;
    // For the last parameter there is no further '&': find returns npos, the count becomes huge,
    // and substr stops at the end of the string.
    return url.substr(start, url.find('&', start) - start);
}

// Turns each percent sign and its two hex digits into one byte, so "%7B" becomes "{". A percent
// sign with fewer than two characters after it is copied as it is, and so is a plus sign.
// Characters that are not hex digits would make stoi throw.
std::string UrlDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Holds the two halves of the payout link: getting a code from the sandbox page, then exchanging
// it through the game. Both take the server as an argument because one test approves on one server
// and exchanges on another.
class LinkTest : public StoreTest {
  protected:
    // The player approves on the sandbox page; the browser follows the redirect back into the app.
    std::string ApproveInBrowser(TestServer& s, const std::string& state) {
        httplib::Client c("127.0.0.1", s.port());
        const std::string client = s.services().settings.zbd.client_id;
        auto page =
            c.Get(("/sandbox/zbd/v0/oauth2/authorize?redirect_uri=" + std::string(kRedirect) +
                   "&scope=user&client_id=" + client + "&response_type=code&code_challenge=" + kChallenge +
                   "&code_challenge_method=S256&state=" + state)
                      .c_str());
        EXPECT_TRUE(page && page->status == 200);
        EXPECT_NE(page->body.find("<form"), std::string::npos);
        // The form repeats the client, redirect address, challenge and state of the page request.
        // The gamertag and email entered here are what the later exchange returns, and payments
        // are recorded under the gamertag.
        httplib::Params form{
            {"client_id", client}, {"redirect_uri", kRedirect}, {"code_challenge", kChallenge},
            {"state", state},      {"gamertag", "zed"},         {"email", "zed@example.com"}};
        // The httplib client does not follow redirects by default, so the 302 and its Location
        // header stay visible, and the app address in it need not exist.
        auto approved = c.Post("/sandbox/zbd/v0/oauth2/approve", form);
        EXPECT_TRUE(approved && approved->status == 302);
        const std::string location = approved->get_header_value("Location");
        EXPECT_EQ(location.rfind(kRedirect, 0), 0u) << location;
        EXPECT_EQ(QueryValue(location, "state"), state);
        return QueryValue(location, "code");
    }
    // Runs the exchange as the given player and returns the function's result. The default
    // verifier is the one behind kChallenge, and the redirect address must be the one used for the
    // approval.
    json GetUserData(TestServer& s, const Player& p, const std::string& code,
                     const std::string& verifier = kVerifier) {
        return s.Result(p, "getUserData",
                        {{"client_id", s.services().settings.zbd.client_id},
                         {"code_verifier", verifier},
                         {"grant_type", "authorization_code"},
                         {"redirect_uri", kRedirect},
                         {"code", code}});
    }
};

TEST_P(LinkTest, TheCodeExchangeChecksTheVerifierAndLinksTheAccount) {
    Player p = srv().SignIn("dev-1");
    const std::string code = ApproveInBrowser(srv(), "state-1");
    ASSERT_FALSE(code.empty());
    // 43 characters is a valid verifier length, so this one fails because its hash differs from
    // the challenge, not because of its form.
    json wrong = GetUserData(srv(), p, code, std::string(43, 'A'));
    EXPECT_EQ(wrong["success"], false);
    // A refused exchange does not use up the code; the right verifier still works once.
    json linked = GetUserData(srv(), p, code);
    EXPECT_EQ(linked, (json{{"type", "getUserData"},
                            {"success", true},
                            {"data", {{"email", "zed@example.com"}, {"gamertag", "zed"}}}}));
    EXPECT_EQ(GetUserData(srv(), p, code)["success"], false);  // one-time code
    srv().Credit(p.id, kSats, 20);
    EXPECT_EQ(srv().Result(p, "withdraw", {{"amount", 20}})["success"], true);
    // The payment goes to "zed", the gamertag from the approval, which shows that the exchange
    // stored the link and that withdraw used it.
    EXPECT_EQ(srv().services().sandbox->PaymentsTo("zed"), 20);
}

TEST_P(LinkTest, TheHttpProvidersSpeakToAPayoutAndWalletService) {
    // A second server whose providers are the HTTP ones, pointed at this server's sandbox routes.
    Settings s = TestServer::TestSettings();
    s.zbd.mode = "http";
    s.zbd.base_url = srv().base_url() + "/sandbox/zbd";
    s.wallet.mode = "http";
    s.wallet.base_url = srv().base_url() + "/sandbox/wallet";
    // This server has its own database and players; only its calls to the payout and wallet
    // services go to the first server. Payments are therefore looked up in srv's sandbox, while
    // balances are read from game.
    TestServer game(FreshDatabaseUrl(GetParam()), s);
    Player p = game.SignIn("dev-http");
    // The approval happens on srv, which issues the code, and game then exchanges it over HTTP.
    const std::string code = ApproveInBrowser(srv(), "s2");
    EXPECT_EQ(GetUserData(game, p, code)["success"], true);
    game.Credit(p.id, kSats, 100);
    game.Credit(p.id, kPlumo, 500);
    EXPECT_EQ(game.Result(p, "withdraw", {{"amount", 30}})["success"], true);
    EXPECT_EQ(srv().services().sandbox->PaymentsTo("zed"), 30);
    // Fetches a wallet token directly from the sandbox, skipping the login page that another test
    // covers.
    const std::string token = srv().services().sandbox->WalletLogin("w@example.com");
    EXPECT_EQ(game.Result(p, "connectWallet", {{"token", token}})["data"], "w@example.com");
    EXPECT_EQ(
        game.Result(p, "UserWithdraw", {{"token", token}, {"amount", "2.5"}, {"symbol", "PMO"}})["success"],
        true);
    // One PMO is 100 units of the balance, so "2.5" takes 250 of the 500 and the wallet is paid
    // the same 250.
    EXPECT_EQ(game.Balance(p.id, kPlumo), 250);
    EXPECT_EQ(srv().services().sandbox->PaymentsTo("w@example.com"), 250);
    EXPECT_EQ(
        game.Result(p, "UserWithdraw", {{"token", "forged"}, {"amount", "1"}, {"symbol", "PMO"}})["success"],
        false);
}

TEST(HttpPayoutTest, AnAccountAnswerWithoutAGamertagIsARefusal) {
    // A payout service that hands out a token but answers the account query without a gamertag.
    httplib::Server service;
    service.Post("/v1/oauth2/token", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"access_token": "t"})", "application/json");
    });
    service.Get("/v1/oauth2/user", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"data": {"email": "e@example.com"}})", "application/json");
    });
    // Binding first makes the port known before the thread starts, and the listening socket
    // already exists when the provider connects.
    const int port = service.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { service.listen_after_bind(); });
    ProviderSettings s;
    s.mode = "http";
    s.base_url = "http://127.0.0.1:" + std::to_string(port);
    auto account = MakeHttpPayoutProvider(s)->ExchangeCode("code", kVerifier, kRedirect);
    // The service is stopped and its thread joined before the assertions, because a failed ASSERT
    // returns at once and destroying a thread that is still joinable ends the whole process.
    service.stop();
    serving.join();
    ASSERT_FALSE(account.ok());
    // The token request succeeded, so the error can only come from the account answer that lacks a
    // gamertag.
    EXPECT_EQ(account.error().code, ErrorCode::Unauthorized);
}

TEST_P(LinkTest, WalletLoginAndWithdrawals) {
    httplib::Client c("127.0.0.1", srv().port());
    // The login page is at the root, where a client that knows only the wallet's host asks for it.
    for (const char* path : {"/login", "/sandbox/wallet/login"}) {
        auto page =
            c.Get(std::string(path) + "?apiKey=app-key&redirectUrl=app://pebble-legion/connect&state=st-1");
        ASSERT_TRUE(page && page->status == 200) << path;
        EXPECT_NE(page->body.find("/sandbox/wallet/approve"), std::string::npos) << path;
        EXPECT_NE(page->body.find(R"(name="state" value="st-1")"), std::string::npos) << path;
    }
    auto approved =
        c.Post("/sandbox/wallet/approve", httplib::Params{{"redirectUrl", "app://pebble-legion/connect"},
                                                          {"email", "w@example.com"},
                                                          {"state", "st-1"},
                                                          {"decision", "approve"}});
    ASSERT_TRUE(approved && approved->status == 302);
    const std::string location = approved->get_header_value("Location");
    // The answer travels as percent-encoded JSON in the response parameter, which is why it is
    // decoded before it is parsed below.
    ASSERT_EQ(location.rfind("app://pebble-legion/connect?response=", 0), 0u);
    EXPECT_EQ(QueryValue(location, "state"), "st-1") << "the client's state goes back as it came";
    json answer = json::parse(UrlDecode(QueryValue(location, "response")));
    EXPECT_EQ(answer["success"], true);
    EXPECT_EQ(answer["data"]["email"], "w@example.com");
    const std::string token = answer["data"]["token"];
    // A refusal needs no email and still redirects to the app, with success false in the same
    // response parameter.
    auto denied =
        c.Post("/sandbox/wallet/approve",
               httplib::Params{{"redirectUrl", "app://pebble-legion/connect"}, {"decision", "deny"}});
    EXPECT_EQ(json::parse(UrlDecode(QueryValue(denied->get_header_value("Location"), "response")))["success"],
              false);

    Player p = srv().SignIn("dev-w");
    srv().Credit(p.id, kSats, 100);
    srv().Credit(p.id, kPlumo, 1000);
    EXPECT_EQ(srv().Result(p, "connectWallet", {{"token", token}})["data"], "w@example.com");
    struct Row {
        std::string token, amount, symbol;
        bool ok;
    };
    // The rows run in order against 100 sats and 1000 units of Plumo. 101 is more than the
    // balance, and a fraction of a sat is refused. The first accepted row empties the sats; then
    // 2.25 PMO takes 225 and leaves 775, so 7.76 PMO, or 776 units, is one unit too many.
    const Row rows[] = {
        {token, "101", "BTC", false}, {token, "0", "BTC", false},   {token, "abc", "BTC", false},
        {token, "1.5", "BTC", false}, {"", "10", "BTC", false},     {token, "10", "EUR", false},
        {token, "100", "BTC", true},  {token, "2.25", "PMO", true}, {token, "7.76", "PMO", false},
    };
    for (const Row& r : rows) {
        json a =
            srv().Result(p, "UserWithdraw", {{"token", r.token}, {"amount", r.amount}, {"symbol", r.symbol}});
        EXPECT_EQ(a["type"], "UserWithdraw");
        EXPECT_EQ(a["success"], r.ok) << r.amount << " " << r.symbol << ": " << a.dump();
    }
    EXPECT_EQ(srv().Balance(p.id, kSats), 0);
    EXPECT_EQ(srv().Balance(p.id, kPlumo), 775);

    struct Plumo {
        std::string address;
        json amount;
        std::string symbol, market;
        bool ok;
    };
    // These start from the 775 units left above. An address is 0x and 40 hex digits in either
    // case, so "g" fails; the symbol must be PLUMO here, not PMO, and the market ethereum. 8 PLUMO
    // would need 800 units, while 1.75 takes 175 and leaves 600.
    const Plumo sends[] = {
        {"0x12", 1, "PLUMO", "ethereum", false},
        {"0x" + std::string(40, 'g'), 1, "PLUMO", "ethereum", false},
        {"0x" + std::string(40, 'a'), 1, "PMO", "ethereum", false},
        {"0x" + std::string(40, 'a'), 1, "PLUMO", "bitcoin", false},
        {"0x" + std::string(40, 'a'), 8, "PLUMO", "ethereum", false},
        {"0x" + std::string(40, 'a'), 0, "PLUMO", "ethereum", false},
        {"0xAbCdEf0123456789abcdef0123456789ABCDEF01", 1.75, "PLUMO", "ethereum", true},
    };
    for (const Plumo& s : sends) {
        json a = srv().Result(p, "withdrawPlumo",
                              {{"address", s.address},
                               {"amountInPlumo", s.amount},
                               {"symbol", s.symbol},
                               {"market", s.market},
                               {"timestamp", 1709546400}});
        EXPECT_EQ(a["type"], "withdrawPlumo");
        EXPECT_EQ(a["success"], s.ok) << s.address << " " << s.amount << ": " << a.dump();
    }
    EXPECT_EQ(srv().Balance(p.id, kPlumo), 600);
    EXPECT_EQ(srv().services().sandbox->PaymentsTo("0xAbCdEf0123456789abcdef0123456789ABCDEF01"), 175);
}

// A wallet token proves a wallet, not whose it is: withdrawals go only to the wallet the player
// connected, so another player's token (a forged connect link's) pays nobody.
TEST_P(LinkTest, AWithdrawalWithAnotherPlayersWalletTokenIsRefused) {
    Player victim = srv().SignIn("dev-victim");
    Player attacker = srv().SignIn("dev-attacker");
    srv().Credit(victim.id, kSats, 100);
    srv().Credit(victim.id, kPlumo, 500);
    const std::string attackers = srv().ConnectWallet(attacker, "attacker@example.com");
    // Withdraws as the victim whichever token is passed, so the token is the only thing that
    // changes between the calls below.
    auto withdraw = [&](const std::string& token, const char* amount, const char* symbol) {
        return srv().Result(victim, "UserWithdraw",
                            {{"token", token}, {"amount", amount}, {"symbol", symbol}});
    };
    struct Row {
        const char* symbol;
        const char* amount;
    };
    // With no wallet connected, even a token the wallet service knows is refused, for both
    // currencies.
    for (const Row& r : {Row{"BTC", "50"}, Row{"PMO", "2.5"}}) {
        json a = withdraw(attackers, r.amount, r.symbol);
        EXPECT_EQ(a["success"], false) << a.dump();
        EXPECT_EQ(a["data"], "Please connect your wallet first") << "the victim has connected none yet";
    }
    const std::string own = srv().ConnectWallet(victim, "victim@example.com");
    // The same calls now fail for another reason: a wallet is connected, but the token belongs to
    // a different one. The message tells the two cases apart.
    for (const Row& r : {Row{"BTC", "50"}, Row{"PMO", "2.5"}}) {
        json a = withdraw(attackers, r.amount, r.symbol);
        EXPECT_EQ(a["success"], false) << a.dump();
        EXPECT_EQ(a["data"], "This is not the wallet connected to your account; please connect again");
    }
    EXPECT_EQ(srv().services().sandbox->PaymentsTo("attacker@example.com"), 0);
    EXPECT_EQ(srv().Balance(victim.id, kSats), 100);
    EXPECT_EQ(srv().Balance(victim.id, kPlumo), 500);
    // The count of redeemed sats must stay at 0 as well, so that a refused withdrawal does not
    // pass for a completed one.
    EXPECT_EQ(srv().Balance(victim.id, kSatsRedeemed), 0);
    // A token the wallet service does not know connects nothing and leaves the link as it was.
    EXPECT_EQ(srv().Result(victim, "connectWallet", {{"token", "forged"}})["success"], false);
    EXPECT_EQ(withdraw(own, "10", "BTC")["success"], true);
    EXPECT_EQ(srv().services().sandbox->PaymentsTo("victim@example.com"), 10);
}

TEST_P(LinkTest, TimeAndProbeServices) {
    Reply ip = srv().Request("GET", "/api/ip");
    ASSERT_EQ(ip.status, 200);
    // Both time services report the test clock's starting moment, each in its own format, so the
    // answers can be compared exactly.
    EXPECT_EQ(ip.body["datetime"], "2024-03-04T10:00:00.000000+00:00");
    httplib::Client c("127.0.0.1", srv().port());
    auto php = c.Get("/timemanager.php");
    ASSERT_TRUE(php);
    EXPECT_EQ(php->body, "2024-03-04/10:00:00");
    auto probe = c.Get("/probe");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->status, 200);
}

PEBBLE_BOTH_STORES(LinkTest);

TEST(SandboxTest, IsOffInAProductionConfiguration) {
    Settings s = TestServer::TestSettings();
    s.sandbox = false;
    // Names under .invalid never resolve, so this configuration cannot reach a real service.
    s.zbd.base_url = "https://pay.invalid";
    s.wallet.base_url = "https://wallet.invalid";
    TestServer srv(FreshDatabaseUrl(StoreKind::Sqlite), s);
    // The list has both the root paths and one under /sandbox, since switching the sandbox off
    // must remove the two kinds alike.
    for (const char* path : {"/api/ip", "/timemanager.php", "/probe", "/login?apiKey=a&redirectUrl=b",
                             "/sandbox/wallet/login?apiKey=a&redirectUrl=b"})
        EXPECT_EQ(srv.Request("GET", path).status, 404) << path;
}

}  // namespace
}  // namespace pebble::test
