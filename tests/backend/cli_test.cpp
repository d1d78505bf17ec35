// The pebble-backend program itself: help, migrate, and serve stopping cleanly on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "backend/core/child_process.h"
#include "backend/core/crypto.h"
#include "bench/load/cluster.h"
#include "test_server.h"

namespace pebble::test {
namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("pebble-cli-" + RandomHex(6));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const char* name) { return (dir_ / name).string(); }
    // The program's output goes to the file `out` in the test's directory.
    ChildStreams To(const char* out) { return ChildStreams::LogFile(Path(out), true); }
    // Runs the program to its end: its exit code.
    int Run(const std::vector<std::string>& args, const char* out) {
        return ChildProcess::Run(args, To(out));
    }
    // Starts a server; a process that does not start fails the test.
    ChildProcess Start(const std::vector<std::string>& args, const char* out) {
        Result<ChildProcess> started = ChildProcess::Start(args, To(out));
        EXPECT_TRUE(started) << started.error().message;
        return started ? std::move(*started) : ChildProcess();
    }
    std::filesystem::path dir_;
};

TEST_F(CliTest, HelpMigrateAndBadFlags) {
    EXPECT_EQ(Run({PEBBLE_BACKEND_BIN, "--help"}, "help.txt"), 0);
    EXPECT_NE(Read(Path("help.txt")).find("pebble-backend serve"), std::string::npos);
    const std::string db = "sqlite:" + Path("m.db");
    EXPECT_EQ(Run({PEBBLE_BACKEND_BIN, "migrate", "--db", db}, "m.txt"), 0);
    EXPECT_EQ(Run({PEBBLE_BACKEND_BIN, "migrate", "--db", db}, "m2.txt"), 0);  // idempotent
    EXPECT_EQ(Run({PEBBLE_BACKEND_BIN, "serve", "--port", "abc"}, "bad.txt"), 2);
    EXPECT_EQ(Run({PEBBLE_BACKEND_BIN, "serve", "--nonsense", "1"}, "bad2.txt"), 2);
    EXPECT_EQ(Run({PEBBLE_BACKEND_BIN, "serve", "--config", Path("missing.json")}, "bad3.txt"), 2);
    EXPECT_EQ(Run({PEBBLE_BACKEND_BIN, "admin", "player", "nobody", "--db", db}, "a.txt"), 1);
    // With the sandbox off, payouts need the address of the real services.
    std::ofstream(Path("prod.json")) << "{\"db\": \"" << db << "\", \"port\": 0}";
    EXPECT_EQ(Run({PEBBLE_BACKEND_BIN, "serve", "--config", Path("prod.json")}, "prod.txt"), 1);
    EXPECT_NE(Read(Path("prod.txt")).find("base_url is required"), std::string::npos)
        << Read(Path("prod.txt"));
}

TEST_F(CliTest, ServeFinishesRequestsInFlightOnSigterm) {
    const int port = load::FreePort();
    std::ofstream(Path("c.json")) << "{\"port\": " << port << ", \"db\": \"sqlite:" << Path("s.db")
                                  << "\", \"title_id\": \"t1\", \"durability\": \"full\", \"zbd\": "
                                     "{\"base_url\": \"https://pay.invalid\"}, "
                                     "\"wallet\": {\"base_url\": \"https://wallet.invalid\"}}";
    ChildProcess server = Start({PEBBLE_BACKEND_BIN, "serve", "--config", Path("c.json")}, "serve.txt");
    ASSERT_TRUE(load::WaitHealthy(port, 10)) << Read(Path("serve.txt"));
    httplib::Client c("127.0.0.1", port);
    // The file's title id holds, and a settings file turns the sandbox services off.
    auto wrong =
        c.Post("/v1/auth/device", R"({"title_id":"pebble-dev","device_id":"d","create_account":true})",
               "application/json");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 403);
    EXPECT_EQ(c.Get("/api/ip")->status, 404);
    // Requests keep arriving while the signal comes; each one gets a whole answer or none.
    std::atomic<bool> stop{false}, ended{false};
    std::atomic<int> answered{0}, broken{0};
    std::thread traffic([&] {
        httplib::Client lc("127.0.0.1", port);
        while (!stop) {
            auto r = lc.Post("/v1/auth/device", R"({"title_id":"t1","device_id":"x","create_account":true})",
                             "application/json");
            if (!r)
                break;
            if (r->status == 200 && r->body.find("session_ticket") != std::string::npos)
                ++answered;
            else
                ++broken;
        }
        ended = true;
    });
    // The signal comes once the load is under way, however slowly the machine runs it.
    while (answered < 3 && !broken && !ended) {
        std::this_thread::yield();
    }
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0) << Read(Path("serve.txt"));
    stop = true;
    traffic.join();
    EXPECT_GT(answered.load(), 0);
    EXPECT_EQ(broken.load(), 0);
    const std::string log = Read(Path("serve.txt"));
    EXPECT_NE(log.find("POST /v1/auth/device 200"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
}

// Two server processes on one PostgreSQL database: the store alone keeps the balance right.
TEST_F(CliTest, TwoProcessesShareOnePostgresqlDatabase) {
    const std::string url = FreshDatabaseUrl(StoreKind::Postgres);
    if (url.empty())
        GTEST_SKIP() << "PostgreSQL test cluster not available";
    std::vector<int> ports;
    std::vector<ChildProcess> servers;
    for (int i = 0; i < 2; ++i) {
        const int port = load::FreePort();
        const std::string config = Path(i == 0 ? "a.json" : "b.json");
        std::ofstream(config) << nlohmann::json{
            {"port", port},
            {"db", url},
            {"rate_per_second", 0},
            {"db_pool", 8},
            {"sandbox", true}}.dump();
        servers.push_back(
            Start({PEBBLE_BACKEND_BIN, "serve", "--config", config}, i == 0 ? "a.log" : "b.log"));
        ports.push_back(port);
    }
    for (int port : ports)
        ASSERT_TRUE(load::WaitHealthy(port, 10)) << Read(Path("a.log")) << Read(Path("b.log"));
    httplib::Client a("127.0.0.1", ports[0]);
    auto signin =
        a.Post("/v1/auth/device", R"({"title_id":"pebble-dev","device_id":"shared","create_account":true})",
               "application/json");
    ASSERT_TRUE(signin && signin->status == 200);
    const auto player = nlohmann::json::parse(signin->body);
    const std::string ticket = player["session_ticket"];
    ASSERT_EQ(Run({PEBBLE_BACKEND_BIN, "admin", "credit", player["player_id"], "--currency", "PT", "--amount",
                   "60", "--reason", "seed", "--db", url},
                  "credit.txt"),
              0)
        << Read(Path("credit.txt"));
    std::atomic<int> ok{0}, refused{0}, failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 100; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", ports[static_cast<size_t>(i % 2)]);
            auto r = c.Post("/v1/functions/subtractPoint", {{"Authorization", "Bearer " + ticket}},
                            R"({"args":{"amount":1}})", "application/json");
            if (!r || r->status != 200)
                ++failed;
            else if (r->body.find("\"success\":true") != std::string::npos)
                ++ok;
            else
                ++refused;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(ok.load(), 60);
    EXPECT_EQ(refused.load(), 40);
    auto points =
        a.Post("/v1/functions/getPoints", {{"Authorization", "Bearer " + ticket}}, "{}", "application/json");
    ASSERT_TRUE(points);
    EXPECT_EQ(nlohmann::json::parse(points->body)["function_result"]["data"], "0");
    for (ChildProcess& server : servers) {
        server.Signal(SIGTERM);
        EXPECT_EQ(server.Wait(), 0);
    }
}

}  // namespace
}  // namespace pebble::test
