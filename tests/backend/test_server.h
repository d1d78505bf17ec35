#pragma once
// An in-process server on loopback for one test, on SQLite or PostgreSQL, with a fixed clock.
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "backend/api/api.h"
#include "backend/core/clock.h"
#include "backend/http/http_server.h"

namespace pebble::test {

enum class StoreKind { Sqlite, Postgres };

std::string StoreName(const ::testing::TestParamInfo<StoreKind>& info);

// A fresh empty database: a new SQLite file, or a new schema in the test cluster. Empty when
// PostgreSQL is not available (the test is then skipped).
std::string FreshDatabaseUrl(StoreKind kind);

struct Reply {
    int status = 0;
    nlohmann::json body;
    std::string retry_after;  // the Retry-After header, if any
};

struct Player {
    std::string id;
    std::string ticket;
};

// The verifier and challenge of RFC 7636, appendix B.
inline constexpr const char* kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
inline constexpr const char* kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
inline constexpr const char* kRedirect = "pebble://zbd-callback";

// 2024-03-04 10:00:00 UTC, a Monday.
inline constexpr int64_t kStartMs = 1709546400000;

// Puts a layer of the test's own around the server's store, before the server starts.
using WrapDatabase = std::function<std::unique_ptr<Database>(std::unique_ptr<Database>)>;

class TestServer {
  public:
    TestServer(std::string db_url, Settings settings = TestSettings(), const WrapDatabase& wrap = {});
    ~TestServer();
    static Settings TestSettings();

    FixedClock clock{kStartMs};
    Services& services() { return *services_; }
    Api& api() { return *api_; }
    int port() const { return port_; }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    Reply Request(const std::string& method, const std::string& path, const std::string& ticket = "",
                  const nlohmann::json& body = nullptr, const httplib::Headers& extra = {});
    Player SignIn(const std::string& device);
    Reply Call(const Player& p, const std::string& function, const nlohmann::json& args = nullptr,
               const std::string& idempotency_key = "");
    // The function's record, after checking the call itself succeeded.
    nlohmann::json Result(const Player& p, const std::string& function, const nlohmann::json& args = nullptr);
    // Credits a balance directly in the store, as the admin command does.
    void Credit(const std::string& player, const std::string& currency, int64_t amount);
    int64_t Balance(const std::string& player, const std::string& currency);
    // Records `count` won runs of `level` for the player in the store, as verified replays would.
    void GrantWins(const std::string& player, int64_t level, int count = 1);
    int64_t LedgerSum(const std::string& player, const std::string& currency);
    // Links a sandbox payout account through the whole PKCE code exchange of "getUserData".
    void LinkPayout(const Player& p, const std::string& gamertag);
    // Logs in to the sandbox wallet as `email` and connects that wallet ("connectWallet"); the token.
    std::string ConnectWallet(const Player& p, const std::string& email);
    std::string PayoutStatus(const std::string& player);  // statuses of the player's payouts, sorted

  private:
    std::unique_ptr<Services> services_;
    std::unique_ptr<Api> api_;
    std::unique_ptr<HttpServer> http_;
    std::thread thread_;
    int port_ = 0;
};

// Fixture for tests that run on both stores.
class StoreTest : public ::testing::TestWithParam<StoreKind> {
  protected:
    void SetUp() override;
    void TearDown() override;
    virtual Settings MakeSettings() { return TestServer::TestSettings(); }
    virtual WrapDatabase DatabaseLayer() { return {}; }
    std::string url_;
    std::unique_ptr<TestServer> server_;
    TestServer& srv() { return *server_; }
};

#define PEBBLE_BOTH_STORES(Suite)                                                                  \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Stores, Suite,                                                                             \
        ::testing::Values(::pebble::test::StoreKind::Sqlite, ::pebble::test::StoreKind::Postgres), \
        ::pebble::test::StoreName)

}  // namespace pebble::test
