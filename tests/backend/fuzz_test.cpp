// Feeds the request handlers raw bytes, without sockets, for a fixed number of mutated inputs (so a
// run does the same work however loaded the machine is): every input must get an answer with a
// status and, for errors, the one error shape; none may crash the server. Once straight into the
// Api, once through the server's own HTTP parser. `make fuzz` runs many more cases.
#include <cstdlib>
#include <random>

#include "backend/http/http_server.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;

// Splits raw bytes the way a lenient HTTP parser would: request line, headers, blank line, body.
HttpRequest FromBytes(const std::string& raw) {
    HttpRequest req;
    req.remote_addr = "127.0.0.1";
    size_t pos = raw.find("\r\n");
    const std::string line = raw.substr(0, pos);
    const size_t sp = line.find(' ');
    req.method = line.substr(0, sp);
    std::string target = sp == std::string::npos ? "/" : line.substr(sp + 1);
    if (const size_t q = target.find('?'); q != std::string::npos) {
        std::string query = target.substr(q + 1);
        target.resize(q);
        size_t i = 0;
        while (i <= query.size()) {
            size_t amp = query.find('&', i);
            if (amp == std::string::npos)
                amp = query.size();
            const std::string kv = query.substr(i, amp - i);
            const size_t eq = kv.find('=');
            req.query[kv.substr(0, eq)] = eq == std::string::npos ? "" : kv.substr(eq + 1);
            i = amp + 1;
        }
    }
    req.path = target;
    if (pos == std::string::npos)
        return req;
    size_t cur = pos + 2;
    while (cur < raw.size()) {
        const size_t end = raw.find("\r\n", cur);
        const std::string h = raw.substr(cur, end == std::string::npos ? std::string::npos : end - cur);
        if (end == std::string::npos) {
            req.body = h;
            break;
        }
        cur = end + 2;
        if (h.empty()) {
            req.body = raw.substr(cur);
            break;
        }
        const size_t colon = h.find(':');
        std::string name = h.substr(0, colon);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        req.headers[name] = colon == std::string::npos ? "" : h.substr(std::min(h.size(), colon + 2));
    }
    return req;
}

// Requests of every route, in the lenient form FromBytes reads: no HTTP version, no lengths.
std::vector<std::string> Seeds(const std::string& auth) {
    return {
        std::string("POST /v1/auth/device\r\n\r\n") +
            "{\"title_id\":\"pebble-dev\",\"device_id\":\"d\",\"create_account\":true}",
        "GET /v1/account\r\n" + auth + "\r\n",
        "PUT /v1/account/display-name\r\n" + auth + "\r\n{\"display_name\":\"Fuzzy\"}",
        "POST /v1/statistics\r\n" + auth + "\r\n{\"statistics\":[{\"name\":\"Daily\",\"value\":3}]}",
        "GET /v1/leaderboards/Daily?start=0&max=5\r\n" + auth + "\r\n",
        "GET /v1/leaderboards/PlayerScore/around-me?max=3\r\n" + auth + "\r\n",
        "GET /v1/inventory\r\n" + auth + "\r\n",
        "POST /v1/functions/addPoint\r\n" + auth +
            "Idempotency-Key: k1\r\n\r\n{\"args\":{\"amount\":1},\"record_event\":true}",
        "POST /v1/functions/withdraw\r\n" + auth + "\r\n{\"args\":{\"amount\":10}}",
        "POST /v1/functions/UpdateBalance\r\n" + auth +
            "\r\n{\"args\":{\"amount\":10,\"type\":\"Spinner\",\"symbol\":\"BTC\"}}",
        "POST /v1/functions/withdrawPlumo\r\n" + auth +
            "\r\n{\"args\":{\"address\":\"0x0000000000000000000000000000000000000000\",\"amountInPlumo\":1.5,"
            "\"symbol\":\"PLUMO\",\"market\":\"ethereum\",\"timestamp\":1}}",
        "POST /v1/functions/RedeemReferral\r\n" + auth + "\r\n{\"args\":{\"referralCode\":\"abc\"}}",
        "POST /v1/functions/subtractPlumoForTournament\r\n" + auth +
            "\r\n{\"args\":{\"amount\":10,\"isTournamentFee\":true,\"leaderBoard\":\"Daily\"}}",
        "GET /api/ip\r\n\r\n",
        ("POST /sandbox/wallet/approve?redirectUrl=app://pebble-legion/connect"
         "&email=a\xff@x&decision=approve\r\n\r\n"),
        ("POST /sandbox/zbd/v1/oauth2/token\r\n\r\n"
         "{\"grant_type\":\"authorization_code\",\"code\":\"c\",\"code_verifier\":\"v\"}"),
        "POST /v1/functions/getUserData\r\n" + auth +
            "\r\n{\"args\":{\"client_id\":\"pebble-sandbox-client\",\"code_verifier\":\"v\",\"grant_type\":"
            "\"authorization_code\",\"redirect_uri\":\"r\",\"code\":\"c\"}}",
        "POST /v1/functions/UserWithdraw\r\n" + auth +
            "\r\n{\"args\":{\"token\":\"t\",\"amount\":\"1\",\"symbol\":\"PMO\"}}",
        "GET /sandbox/zbd/v0/oauth2/authorize?client_id=x&redirect_uri=y&code_challenge=z&state=s\r\n\r\n",
    };
}

// Changes a few bytes of a seed: flips, cuts, and inserts tokens that parsers trip over.
std::string Mutate(std::mt19937_64& rng, const std::vector<std::string>& seeds) {
    static const std::string tokens[] = {"{",        "}",          "[",     "]",    "\"",
                                         ":",        ",",          "null",  "true", "-1",
                                         "1e308",    "\\u0000",    "\r\n",  "/",    "?",
                                         "&",        "=",          "%00",   "\xff", "9999999999999999999999",
                                         "\"args\"", "\"amount\"", "0.001", "\"\"", "/v1/functions/",
                                         "/../"};
    std::string input = seeds[rng() % seeds.size()];
    const int mutations = 1 + static_cast<int>(rng() % 6);
    for (int m = 0; m < mutations && !input.empty(); ++m) {
        const size_t at = rng() % input.size();
        switch (rng() % 5) {
            case 0:
                input[at] = static_cast<char>(rng() % 256);
                break;
            case 1:
                input.erase(at, 1 + rng() % 8);
                break;
            case 2:
                input.insert(at, tokens[rng() % std::size(tokens)]);
                break;
            case 3:
                input.insert(at, input.substr(rng() % input.size(), rng() % 16));
                break;
            default:
                input.resize(at);
                break;
        }
    }
    return input;
}

// Inputs per test: PEBBLE_FUZZ_CASES, else a count that `make test` runs in a second or two.
int64_t FuzzCases() {
    const char* env = std::getenv("PEBBLE_FUZZ_CASES");
    const int64_t cases = env ? std::atoll(env) : 0;
    return cases > 0 ? cases : 4000;
}

// A seed as a client sends it: with the HTTP version, a Host and the body's length.
std::string AsHttp11(const std::string& seed) {
    const size_t line_end = seed.find("\r\n");
    const std::string rest = seed.substr(line_end + 2);
    const size_t blank = rest.rfind("\r\n", 0) == 0 ? 0 : rest.find("\r\n\r\n") + 2;
    const std::string headers = rest.substr(0, blank), body = rest.substr(blank + 2);
    return seed.substr(0, line_end) + " HTTP/1.1\r\nHost: pebble\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(FuzzTest, HandlersAnswerEveryInput) {
    const std::string url = FreshDatabaseUrl(StoreKind::Sqlite);
    TestServer srv(url);
    Player p = srv.SignIn("fuzz-device");
    const std::vector<std::string> seeds = Seeds("Authorization: Bearer " + p.ticket + "\r\n");
    std::mt19937_64 rng(12345);
    for (int64_t run = 0, runs = FuzzCases(); run < runs; ++run) {
        const std::string input = Mutate(rng, seeds);
        const HttpRequest req = FromBytes(input);
        HttpResponse res = srv.api().Handle(req);
        ASSERT_GE(res.status, 200) << input;
        ASSERT_LT(res.status, 600) << input;
        // The game API has one error shape; the sandbox services answer in the shapes of the
        // services they stand in for.
        if (res.status >= 400 && res.content_type == "application/json" &&
            req.path.rfind("/sandbox/", 0) != 0) {
            json body = json::parse(res.body, nullptr, false);
            ASSERT_TRUE(body.is_object() && body.contains("error")) << input << " -> " << res.body;
            ASSERT_TRUE(body["error"]["code"].is_string()) << input;
        }
        ASSERT_NE(res.status, 500) << input << " -> " << res.body;
    }
    // The server still works afterwards.
    EXPECT_EQ(srv.Request("GET", "/healthz").status, 200);
}

TEST(FuzzTest, TheHttpParserAnswersEveryInputOrWaits) {
    const std::string url = FreshDatabaseUrl(StoreKind::Sqlite);
    TestServer srv(url);
    Player p = srv.SignIn("fuzz-device");
    std::vector<std::string> seeds;
    for (const std::string& seed : Seeds("Authorization: Bearer " + p.ticket + "\r\n"))
        seeds.push_back(AsHttp11(seed));
    std::mt19937_64 rng(54321);
    const int64_t runs = FuzzCases();
    int64_t answered = 0;
    for (int64_t run = 0; run < runs; ++run) {
        const std::string input = Mutate(rng, seeds);
        const std::string answer = AnswerRawRequest(srv.api(), input, srv.services().settings.max_body_bytes);
        if (answer.empty())
            continue;  // an incomplete request: a connection would wait for the rest, up to its deadline
        ++answered;
        ASSERT_EQ(answer.rfind("HTTP/1.1 ", 0), 0u) << input;
        const int status = std::atoi(answer.substr(9, 3).c_str());
        ASSERT_GE(status, 200) << input;
        ASSERT_LT(status, 600) << input;
        ASSERT_NE(status, 500) << input << " -> " << answer;
        const size_t body_at = answer.find("\r\n\r\n");
        ASSERT_NE(body_at, std::string::npos) << answer;
        if (status >= 400 && answer.find("Content-Type: application/json\r\n") < body_at &&
            input.find("/sandbox/") == std::string::npos) {
            json body = json::parse(answer.substr(body_at + 4), nullptr, false);
            ASSERT_TRUE(body.is_object() && body.contains("error")) << input << " -> " << answer;
        }
    }
    EXPECT_GT(answered, 100);
    EXPECT_GT(answered, runs / 10);  // the mutations must not only make requests the parser waits on
}

}  // namespace
}  // namespace pebble::test
