// Runs a whole session and then searches every log line and error message for the secrets it used.
#include <mutex>

#include "backend/core/log.h"
#include "backend/model/ledger.h"
#include "backend/providers/sandbox.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;

TEST(SecretsTest, NoSecretReachesALogLineOrAnErrorMessage) {
    // Guards the list, since the server may log from its own threads while the test is running.
    std::mutex m;
    std::vector<std::string> lines;
    Log::SetSink([&](LogLevel, const std::string& line) {
        std::lock_guard lock(m);
        lines.push_back(line);
    });
    Settings settings = TestServer::TestSettings();
    settings.zbd.client_secret = "zbd-client-secret-value-123";
    // Values known before the session starts; the ticket, the code and the wallet token join the
    // list as soon as each one exists.
    std::vector<std::string> secrets = {settings.zbd.client_secret, kVerifier};
    std::vector<std::string> answers;
    {
        // The server lives only in this block, so it is gone before the sink is removed: lines
        // logged during its shutdown are searched too, and the loops below can read the list
        // without the lock.
        TestServer srv(FreshDatabaseUrl(StoreKind::Sqlite), settings);
        Player p = srv.SignIn("secret-device");
        secrets.push_back(p.ticket);
        auto code = srv.services().sandbox->Approve(settings.zbd.client_id, kRedirect, kChallenge, "sam",
                                                    "sam@example.com");
        ASSERT_TRUE(code.ok());
        secrets.push_back(*code);
        const std::string wallet = srv.services().sandbox->WalletLogin("sam@example.com");
        secrets.push_back(wallet);
        auto keep = [&](const Reply& r) { answers.push_back(r.body.dump()); };
        json link{{"client_id", settings.zbd.client_id},
                  {"code_verifier", kVerifier},
                  {"grant_type", "authorization_code"},
                  {"redirect_uri", kRedirect},
                  {"code", *code}};
        keep(srv.Call(p, "getUserData", link));
        keep(srv.Call(p, "getUserData", link));  // the code is spent now: refused
        srv.Credit(p.id, kSats, 100);
        keep(srv.Call(p, "withdraw", {{"amount", 10}}));
        keep(srv.Call(p, "connectWallet", {{"token", wallet}}));
        // The altered token still contains the real one, so a refusal that quoted it would be
        // found by the substring search.
        keep(srv.Call(p, "connectWallet", {{"token", wallet + "x"}}));
        keep(srv.Call(p, "UserWithdraw", {{"token", wallet}, {"amount", "5"}, {"symbol", "BTC"}}));
        keep(srv.Call(p, "UserWithdraw", {{"token", wallet + "x"}, {"amount", "5"}, {"symbol", "BTC"}}));
        // The token sits in the amount field here, where a complaint about a bad value could
        // repeat it.
        keep(srv.Call(p, "UserWithdraw", {{"token", 5}, {"amount", wallet}, {"symbol", "BTC"}}));
        keep(srv.Request("GET", "/v1/account", p.ticket + "x"));
        // Passes the ticket in a hand-written header and the wallet token as the idempotency key,
        // two further places from which a request's text could be logged.
        keep(srv.Request("GET", "/v1/account", "", nullptr,
                         {{"Authorization", "Bearer " + p.ticket}, {"Idempotency-Key", wallet}}));
        // Makes the token part of the path, which request logs and unknown-function errors tend to
        // name.
        keep(srv.Request("POST", "/v1/functions/" + wallet, p.ticket, json::object()));
        keep(srv.Request("GET", "/sandbox/zbd/v1/oauth2/user", wallet));
        keep(srv.Request("POST", "/sandbox/zbd/v1/oauth2/token", "",
                         {{"grant_type", "authorization_code"},
                          {"client_id", settings.zbd.client_id},
                          {"client_secret", settings.zbd.client_secret},
                          {"code", *code},
                          {"code_verifier", kVerifier},
                          {"redirect_uri", kRedirect}}));
        // A plain client is needed because the body is deliberately broken JSON: the string
        // holding the token is never closed, and parser messages often quote the last text read.
        httplib::Client c("127.0.0.1", srv.port());
        auto bad = c.Post("/v1/functions/getPoints", {{"Authorization", "Bearer " + p.ticket}},
                          "{\"args\": \"" + wallet, "application/json");
        ASSERT_TRUE(bad);
        answers.push_back(bad->body);
    }
    Log::SetSink({});
    // Without any captured line the search below would pass while proving nothing.
    ASSERT_FALSE(lines.empty());
    for (const std::string& secret : secrets) {
        for (const std::string& line : lines)
            EXPECT_EQ(line.find(secret), std::string::npos) << "log line: " << line;
        for (const std::string& a : answers) {
            // Only answers without a function result, such as plain error bodies, are searched;
            // log lines get no such exception.
            if (a.find("\"function_result\"") != std::string::npos)
                continue;  // records may name what the player owns
            EXPECT_EQ(a.find(secret), std::string::npos) << "answer: " << a;
        }
    }
}

}  // namespace
}  // namespace pebble::test
