#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "app/Cli.h"
#include "content/OfflineServices.h"
#include "tests/online/OnlineFixture.h"

namespace online::test {
namespace {

// A loopback port nothing listens on.
int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A socket that takes connections into its backlog and never answers them.
class SilentServer {
  public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::listen(fd_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// Answers 500 to everything but a sign-in, which gets `signIn` when given.
class BrokenServer {
  public:
    explicit BrokenServer(const std::string& signIn = "") {
        server_.set_keep_alive_max_count(1);  // so stop() does not wait out idle connections
        if (!signIn.empty()) {
            server_.Post("/v1/auth/device", [signIn](const httplib::Request&, httplib::Response& res) {
                res.set_content(signIn, "application/json");
            });
        }
        server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("oops", "text/plain");
        });
        server_.Post(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        server_.Get(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~BrokenServer() {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

using Failures = OnlineFixture;

std::string Url(int port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

class OfflineFailures : public OnlineFixture {
  protected:
    // The menu against `address`: the sign-in fails, the menu stays usable, and it is tried again.
    void ExpectPlayableAndRetrying(const std::string& address) {
        engine::LogCapture log;
        Connect(address);
        sent_.clear();
        ASSERT_TRUE(world.LoadSceneNow("MainMenu"));
        PlayfabGameController* c = PlayfabGameController::Instance.get();
        ASSERT_TRUE(StepUntil([&] { return c->IsInvoking("Login"); })) << address;
        EXPECT_FALSE(c->signedIn());
        EXPECT_FALSE(c->loding_canva->activeSelf()) << "a failed sign-in uncovers the menu";
        EXPECT_TRUE(log.Contains("Sign-in failed")) << address;
        EXPECT_TRUE(log.Contains("Next sign-in attempt in 2 s"));
        // The next attempts wait 2, then 4 s of game time.
        StepSeconds(2.1);
        ASSERT_TRUE(StepUntil([&] { return log.Contains("Next sign-in attempt in 4 s"); })) << address;
        int logins = 0;
        for (const auto& r : sent_) {
            logins += r.url.find("/v1/auth/device") != std::string::npos;
        }
        EXPECT_EQ(logins, 2);
        // A level's credit while offline fails in its own callback, in a later frame: the call
        // itself never waits for the network.
        c->UpdateBalance("PMO", 1, "LevelComplete");
        EXPECT_FALSE(log.Contains("UpdateBalance failed"));
        EXPECT_TRUE(StepUntil([&] { return log.Contains("UpdateBalance failed"); }));
    }
};

TEST_F(OfflineFailures, AClosedPort) {
    ExpectPlayableAndRetrying(Url(ClosedPort()));
}

TEST_F(OfflineFailures, AServerThatAnswers500) {
    BrokenServer broken;
    ExpectPlayableAndRetrying(Url(broken.port()));
}

TEST_F(OfflineFailures, SignInBalancesThatAreMissingOrDoNotFit) {
    struct Row {
        const char* currencies;
        int32_t sats;
        const char* warning;
    };
    for (const Row& row : {Row{R"({})", 0, "The sign-in reply has no \"PT\" balance; 0 is used"},
                           Row{R"({"PT": 99999999999, "SR": 5})", 42, "does not fit"},
                           Row{R"({"PT": "12", "SR": 5})", 0, "expected a number"}}) {
        BrokenServer stub(std::string(R"({"player_id":"p1","session_ticket":"t1","virtual_currency":)") +
                          row.currencies + "}");
        engine::LogCapture log;
        PlayfabGameController::Instance.Reset();
        engine::World local;
        content::OfflineServices localServices(local);
        content::RegisterScenes(local);
        platform::HttpClient http(local);
        platform::BackendClient client(http, Url(stub.port()));
        local.services().Provide(http);
        local.services().Provide(client);
        ASSERT_TRUE(local.LoadSceneNow("MainMenu"));
        PlayfabGameController* c = PlayfabGameController::Instance.get();
        c->Totalsats = 42;
        // Only a failing test reaches the bound.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!c->signedIn() && std::chrono::steady_clock::now() < until) {
            local.Step(kDt);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(c->signedIn()) << row.currencies;
        EXPECT_EQ(c->Totalsats, row.sats) << row.currencies;
        EXPECT_TRUE(log.Contains(row.warning)) << row.currencies;
    }
}

TEST_F(Failures, ABackendThatNeverAnswersHoldsUpNoFrame) {
    SilentServer silent;
    engine::LogCapture log;
    Connect(Url(silent.port()));
    ASSERT_TRUE(world.LoadSceneNow("MainMenu"));
    PlayfabGameController* c = PlayfabGameController::Instance.get();
    // A second of frames with the sign-in unanswered: had any frame waited for the answer, it would
    // have waited out the request's timeout and the sign-in would have failed.
    StepSeconds(1.0);
    EXPECT_FALSE(c->signedIn());
    EXPECT_FALSE(log.Contains("Sign-in failed"));
    EXPECT_GE(http_->InFlight(), 1);
    // Shutting down with the request in flight abandons it cleanly.
}

TEST_F(Failures, ARequestWhoseOwnerIsGoneCompletesIntoNothing) {
    SignedIn();
    engine::SceneObject* owner = world.CreateObject("Owner");
    auto* component = owner->AddComponent<engine::Component>();
    bool called = false;
    client_->GetAccountInfo(
        component, [&](const platform::AccountInfo&) { called = true; },
        [&](const platform::BackendError&) { called = true; });
    world.Destroy(owner);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(called);
}

TEST_F(Failures, ARoutineCanAwaitARequest) {
    struct Waiter : engine::Component {
        std::string body;
        engine::Routine Fetch(std::string url) {
            platform::HttpRequest rq;
            rq.url = std::move(url);
            auto done = world().services().Find<platform::HttpClient>()->Send(rq, this, nullptr);
            co_await engine::WaitFor(done);
            body = done->result.ok() ? done->result.body : "failed";
        }
    };
    auto* waiter = world.CreateObject("Waiter")->AddComponent<Waiter>();
    waiter->StartRoutine(waiter->Fetch(server_->address() + "/healthz"));
    ASSERT_TRUE(StepUntil([&] { return !waiter->body.empty(); }));
    EXPECT_EQ(nlohmann::json::parse(waiter->body)["status"], "ok");
}

}  // namespace
}  // namespace online::test

namespace online::test {
namespace {

// The whole program against a failing backend: the level is played and won, the run exits 0 and
// the failure is in the log.
class WholeRun : public ::testing::Test {
  protected:
    // `settings`: the data directory's settings.json, if any.
    int Run(const std::string& backend, const std::string& settings = "") {
        dir_ =
            std::filesystem::temp_directory_path() / ("pebble-run-" + platform::NewDeviceId().substr(0, 12));
        if (!settings.empty()) {
            std::filesystem::create_directories(dir_);
            std::ofstream(dir_ / "settings.json") << settings;
        }
        std::vector<std::string> args = {"pebble",    "--headless", "--autoplay", "--levels",   "1",
                                         "--backend", backend,      "--data-dir", dir_.string()};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        return app::RunPebble(static_cast<int>(argv.size()), argv.data());
    }
    std::string Log() {
        std::ifstream in(dir_ / "pebble.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A won level moves the stored level on.
    int LevelsWon() {
        std::string error;
        auto prefs = platform::Prefs::Open(dir_ / "prefs.sqlite", &error);
        return prefs ? prefs->GetInt("Levels") : -1;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path dir_;
};

TEST_F(WholeRun, AServerThatAnswers500) {
    BrokenServer broken;
    EXPECT_EQ(Run(Url(broken.port())), 0);
    EXPECT_NE(Log().find("Sign-in failed: HTTP 500"), std::string::npos);
    EXPECT_EQ(LevelsWon(), 1);
}

TEST_F(WholeRun, AServerThatNeverAnswers) {
    SilentServer silent;
    // Every wait is bounded by the backend's timeout: the run ends, with the sign-in failed on it.
    EXPECT_EQ(Run(Url(silent.port()), R"({"backend": {"timeoutSeconds": 0.5}})"), 0);
    EXPECT_NE(Log().find("Sign-in failed"), std::string::npos);
    EXPECT_EQ(LevelsWon(), 1);
}

}  // namespace
}  // namespace online::test
