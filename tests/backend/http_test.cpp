/*
 * Sends real HTTP requests to a running test server and checks the answers given at its edges: bad
 * or oversized bodies, unknown paths, wrong methods and too many calls. Both fixtures override
 * MakeSettings to shrink one limit, so that a few small requests are enough to cross it. One test
 * also captures the log, because a refused request's path can end up there.
 */
#include <mutex>

#include "backend/core/log.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;

class HttpTest : public StoreTest {
  protected:
    Settings MakeSettings() override {
        Settings s = TestServer::TestSettings();
        // Bodies over 1024 bytes are refused, so the 2048 and 4096 spaces sent below are too large
        // while the short JSON bodies still reach the parser.
        s.max_body_bytes = 1024;
        return s;
    }
};

TEST_P(HttpTest, MalformedAndOversizedBodiesAreRefused) {
    Player p = srv().SignIn("dev-1");
    httplib::Client c("127.0.0.1", srv().port());
    httplib::Headers auth{{"Authorization", "Bearer " + p.ticket}};
    struct Case {
        const char* what;
        std::string body;
        int status;
        const char* message_part;
    };
    const Case cases[] = {
        {"not json", "{\"args\": ", 400, "not valid JSON"},
        {"json but not an object", "[1,2]", 400, "JSON object"},
        {"too large", std::string(2048, ' '), 413, "too large"},
    };
    for (const Case& k : cases) {
        auto r = c.Post("/v1/functions/getPoints", auth, k.body, "application/json");
        ASSERT_TRUE(r) << k.what;
        EXPECT_EQ(r->status, k.status) << k.what;
        json body = json::parse(r->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << k.what << ": " << r->body;
        EXPECT_NE(body["error"]["message"].get<std::string>().find(k.message_part), std::string::npos)
            << k.what << ": " << r->body;
    }
    // An unknown path gives 404, but a known function path called with GET instead of POST gives
    // 405.
    EXPECT_EQ(srv().Request("GET", "/v1/nothing-here", p.ticket).status, 404);
    EXPECT_EQ(srv().Request("GET", "/v1/functions/getPoints", p.ticket).status, 405);
}

TEST_P(HttpTest, ARefusedRequestCannotForgeALogLine) {
    std::mutex m;
    std::vector<std::string> lines;
    // The sink may run on a server thread while the test thread waits for its answer, hence the
    // lock around the vector.
    Log::SetSink([&](LogLevel, const std::string& line) {
        std::lock_guard lock(m);
        lines.push_back(line);
    });
    // Too large for the HTTP layer, which answers before our handler sees the request.
    httplib::Client c("127.0.0.1", srv().port());
    // Decoded, the path holds a line feed followed by "[info] forged", which would look like a log
    // entry of its own if written raw.
    auto r = c.Post("/v1/functions/x%0A%5Binfo%5D%20forged", std::string(4096, ' '), "application/json");
    // The sink refers to this test's locals, so it is removed before an assertion can leave the
    // function and before lines is read without the lock.
    Log::SetSink({});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    for (const std::string& line : lines)
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

TEST_P(HttpTest, InventoryListsItemsAndCurrencies) {
    Player p = srv().SignIn("dev-1");
    srv().Credit(p.id, "PT", 12);
    Reply r = srv().Request("GET", "/v1/inventory", p.ticket);
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.body["items"].empty());
    EXPECT_EQ(r.body["virtual_currency"], (json{{"PT", 12}, {"SR", 0}}));
}

PEBBLE_BOTH_STORES(HttpTest);

class RateLimitTest : public StoreTest {
  protected:
    Settings MakeSettings() override {
        Settings s = TestServer::TestSettings();
        s.rate_per_second = 1;
        s.rate_burst = 5;
        return s;
    }
};

TEST_P(RateLimitTest, CallsOverTheLimitGet429) {
    Player p = srv().SignIn("dev-1");
    int limited = 0;
    for (int i = 0; i < 10; ++i) {
        Reply r = srv().Request("GET", "/v1/account", p.ticket);
        if (r.status == 429) {
            ++limited;
            EXPECT_EQ(r.body["error"]["code"], "rate_limited");
        }
    }
    // Ten calls against a burst of 5 leave about five refused; asking for four allows one more to
    // pass as the allowance refills.
    EXPECT_GE(limited, 4);
}

INSTANTIATE_TEST_SUITE_P(Stores, RateLimitTest, ::testing::Values(StoreKind::Sqlite), StoreName);

}  // namespace
}  // namespace pebble::test
