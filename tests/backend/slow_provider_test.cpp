// A payout service that answers slowly, or trickles its answer a byte at a time, holds up only the
// request that called it: the liveness probe and other players' calls are answered meanwhile, the
// call ends at its deadline, a request no worker could take in time hears 503, and a stopping
// server does not wait for the service.
#include <atomic>
#include <chrono>
#include <thread>

#include "backend/model/ledger.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;
using Ms = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

enum class Provider { Sleeps, Trickles };

// A wallet service on loopback whose transfers take `sleep` before answering, or trickle a space
// every 50 ms until the caller goes away (or `give_up` passes, so the test always ends).
class SlowWallet {
  public:
    SlowWallet(Provider kind, Ms sleep, Ms give_up) {
        server_.Post("/v1/transfers", [=, this](const httplib::Request&, httplib::Response& res) {
            ++calls_;
            in_call_ = true;
            if (kind == Provider::Sleeps) {
                std::this_thread::sleep_for(sleep);
                in_call_ = false;
                res.set_content("{\"success\":true}", "application/json");
                return;
            }
            const auto until = SteadyClock::now() + give_up;
            res.set_chunked_content_provider(
                "application/json", [this, until](size_t, httplib::DataSink& sink) {
                    if (stopping_ || SteadyClock::now() > until || !sink.write(" ", 1)) {
                        in_call_ = false;
                        return false;
                    }
                    std::this_thread::sleep_for(Ms(50));
                    return true;
                });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 1000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(Ms(2));
    }
    ~SlowWallet() {
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    bool WaitForCall() const {
        for (int i = 0; i < 1000 && calls_ == 0; ++i)
            std::this_thread::sleep_for(Ms(5));
        return calls_ > 0;
    }
    bool in_call() const { return in_call_; }

  private:
    httplib::Server server_;
    std::atomic<int> calls_{0};
    std::atomic<bool> in_call_{false};
    std::atomic<bool> stopping_{false};
    int port_ = 0;
    std::thread thread_;
};

struct SlowSetup {
    Provider provider;
    Ms sleep{0};
    int timeout_ms = 5000;
    int workers = 4;
    int queue_timeout_ms = 5000;
    int stop_timeout_ms = 10000;
};

class SlowProviderTest : public ::testing::TestWithParam<StoreKind> {
  protected:
    void Start(const SlowSetup& setup) {
        url_ = FreshDatabaseUrl(GetParam());
        if (url_.empty())
            GTEST_SKIP() << "PostgreSQL test cluster not available";
        wallet_ = std::make_unique<SlowWallet>(setup.provider, setup.sleep, Ms(30000));
        Settings s = TestServer::TestSettings();
        s.threads = 1;  // one event loop: a handler that blocked it would stall every connection
        s.workers = setup.workers;
        s.http.queue_timeout_ms = setup.queue_timeout_ms;
        s.http.stop_timeout_ms = setup.stop_timeout_ms;
        s.wallet.mode = "http";
        s.wallet.base_url = wallet_->url();
        s.wallet.client_secret = "test-key";
        s.wallet.timeout_ms = setup.timeout_ms;
        s.wallet.attempts = 1;
        server_ = std::make_unique<TestServer>(url_, s);
        a_ = server_->SignIn("slow-provider-a");
        b_ = server_->SignIn("slow-provider-b");
        server_->Credit(a_.id, kPlumo, 1000);
    }
    void TearDown() override {
        server_.reset();
        wallet_.reset();
    }

    // "withdrawPlumo" of player a on a thread of its own; the reply and its time once it is done.
    void StartWithdrawal() {
        withdrawal_ = std::thread([this] {
            const auto t0 = SteadyClock::now();
            withdrawal_reply_ = server_->Call(a_, "withdrawPlumo",
                                              {{"address", "0x" + std::string(40, 'a')},
                                               {"amountInPlumo", 1},
                                               {"symbol", "PLUMO"},
                                               {"market", "ethereum"}});
            withdrawal_ms_ = std::chrono::duration_cast<Ms>(SteadyClock::now() - t0).count();
            withdrawal_done_ = true;
        });
        ASSERT_TRUE(wallet_->WaitForCall());
    }
    void JoinWithdrawal() {
        if (withdrawal_.joinable())
            withdrawal_.join();
    }

    std::string url_;
    std::unique_ptr<SlowWallet> wallet_;
    std::unique_ptr<TestServer> server_;
    Player a_, b_;
    std::thread withdrawal_;
    Reply withdrawal_reply_;
    std::atomic<int64_t> withdrawal_ms_{0};
    std::atomic<bool> withdrawal_done_{false};
};

int64_t TimeMs(const std::function<void()>& f) {
    const auto t0 = SteadyClock::now();
    f();
    return std::chrono::duration_cast<Ms>(SteadyClock::now() - t0).count();
}

TEST_P(SlowProviderTest, OthersAreAnsweredWhileAProviderCallWaitsAndTheCallEndsByItsDeadline) {
    struct Case {
        const char* name;
        SlowSetup setup;
        int64_t call_at_most_ms;  // generous: the provider alone would take 1.5 s, or 30 s
    };
    const Case cases[] = {
        {"sleeps 1.5 s", {Provider::Sleeps, Ms(1500), 5000}, 10000},
        // A trickle resets each read's timeout; only the call's own deadline ends it.
        {"trickles for 30 s", {Provider::Trickles, Ms(0), 1000}, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.setup);
        if (IsSkipped())
            return;
        StartWithdrawal();
        ASSERT_TRUE(wallet_->in_call());
        // The probe and another player's call, while the provider still holds the withdrawal.
        const int64_t probe_ms = TimeMs([&] { EXPECT_EQ(server_->Request("GET", "/healthz").status, 200); });
        const int64_t other_ms = TimeMs([&] {
            EXPECT_EQ(server_->Call(b_, "getsatRedeemed").status, 200);
            EXPECT_EQ(server_->Call(b_, "addPoint", {{"amount", 5}}).status, 200);
        });
        EXPECT_FALSE(withdrawal_done_.load()) << "the provider call ended before the others were answered";
        EXPECT_LT(probe_ms, 2000);
        EXPECT_LT(other_ms, 2000);
        std::printf("[ liveness ] %s: /healthz %lld ms, another player's two calls %lld ms\n", c.name,
                    static_cast<long long>(probe_ms), static_cast<long long>(other_ms));
        JoinWithdrawal();
        EXPECT_EQ(withdrawal_reply_.status, 200) << withdrawal_reply_.body.dump();
        EXPECT_LT(withdrawal_ms_.load(), c.call_at_most_ms);
        TearDown();
        withdrawal_done_ = false;
    }
}

TEST_P(SlowProviderTest, ARequestNoWorkerTakesInTimeIsToldToComeBackAndNotRun) {
    Start({Provider::Sleeps, Ms(2000), 5000, /*workers=*/1, /*queue_timeout_ms=*/200});
    if (IsSkipped())
        return;
    StartWithdrawal();  // holds the one worker for 2 s
    httplib::Client c("127.0.0.1", server_->port());
    c.set_read_timeout(30, 0);
    httplib::Result r = c.Post("/v1/functions/addPoint", {{"Authorization", "Bearer " + b_.ticket}},
                               json{{"args", {{"amount", 5}}}}.dump(), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    EXPECT_EQ(r->get_header_value("Retry-After"), "1");
    EXPECT_FALSE(withdrawal_done_.load()) << "the refusal waited for the worker";
    JoinWithdrawal();
    EXPECT_EQ(withdrawal_reply_.status, 200);
    // The refused call never ran, even once the worker was free.
    EXPECT_EQ(server_->Balance(b_.id, kSats), 0);
    EXPECT_EQ(server_->Call(b_, "addPoint", {{"amount", 5}}).status, 200);
    EXPECT_EQ(server_->Balance(b_.id, kSats), 5);
}

TEST_P(SlowProviderTest, AStoppingServerCutsAProviderCallShortAndStillAnswersIt) {
    // The call's own deadline is far off: only the stop bound can end it.
    Start({Provider::Trickles, Ms(0), 60000, 4, 5000, /*stop_timeout_ms=*/300});
    if (IsSkipped())
        return;
    StartWithdrawal();
    const int64_t stop_ms = TimeMs([&] { server_.reset(); });
    JoinWithdrawal();
    EXPECT_LT(stop_ms, 10000);
    // The withdrawal was booked before the call: its answer says it is on its way, and its payout
    // stays pending for the next process to send again with the same key.
    EXPECT_EQ(withdrawal_reply_.status, 200) << withdrawal_reply_.body.dump();
    std::printf("[ stop ] a server with a trickling provider call stopped in %lld ms\n",
                static_cast<long long>(stop_ms));
}

PEBBLE_BOTH_STORES(SlowProviderTest);

}  // namespace
}  // namespace pebble::test
