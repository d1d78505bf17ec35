// A payout service that holds its answer, or trickles it a byte at a time, holds up only the
// request that called it: the liveness probe and other players' calls are answered meanwhile, the
// call ends at its deadline, a request no worker could take in time hears 503, and a stopping
// server does not wait for the service. The service keeps each call until the test lets it go, so
// every check follows from what has happened, not from how long it took.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "backend/model/ledger.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;
using Ms = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Only a failing test waits this long: for a call that never comes, or a call that is never let go.
constexpr auto kSafetyBound = std::chrono::seconds(60);

enum class Provider {
    Holds,     // answers nothing until released, then succeeds
    Trickles,  // sends a space every 50 ms until released (then ends the answer) or the caller goes
};

// A wallet service on loopback whose transfers wait to be released. Past the safety bound it lets
// the call go by itself, so that a test whose server waits for it still ends, and says so.
class SlowWallet {
  public:
    explicit SlowWallet(Provider kind) {
        server_.Post("/v1/transfers", [=, this](const httplib::Request&, httplib::Response& res) {
            {
                std::lock_guard lock(m_);
                ++calls_;
                in_call_ = true;
            }
            cv_.notify_all();
            if (kind == Provider::Holds) {
                std::unique_lock lock(m_);
                if (!cv_.wait_for(lock, kSafetyBound, [&] { return released_ || closing_; }))
                    gave_up_ = true;
                in_call_ = false;
                res.set_content("{\"success\":true}", "application/json");
                return;
            }
            const auto until = SteadyClock::now() + kSafetyBound;
            res.set_chunked_content_provider(
                "application/json", [this, until](size_t, httplib::DataSink& sink) {
                    std::unique_lock lock(m_);
                    if (released_ || closing_ || SteadyClock::now() > until) {
                        gave_up_ = !released_ && !closing_;
                        in_call_ = false;
                        lock.unlock();
                        sink.write("{}", 2);
                        sink.done();
                        return true;
                    }
                    lock.unlock();
                    if (!sink.write(" ", 1)) {  // the caller went away
                        std::lock_guard relock(m_);
                        in_call_ = false;
                        return false;
                    }
                    lock.lock();
                    cv_.wait_for(lock, Ms(50), [&] { return released_ || closing_; });
                    return true;
                });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Connections wait in the backlog meanwhile; stop() is only heard once the server runs.
        const auto until = SteadyClock::now() + kSafetyBound;
        while (!server_.is_running() && SteadyClock::now() < until)
            std::this_thread::yield();
    }
    ~SlowWallet() {
        {
            std::lock_guard lock(m_);
            closing_ = true;
        }
        cv_.notify_all();
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    bool WaitForCall() {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, kSafetyBound, [&] { return calls_ > 0; });
    }
    void Release() {
        {
            std::lock_guard lock(m_);
            released_ = true;
        }
        cv_.notify_all();
    }
    bool in_call() {
        std::lock_guard lock(m_);
        return in_call_;
    }
    // The call outlived the safety bound: whatever ended the caller's wait, it was not the server.
    bool gave_up() {
        std::lock_guard lock(m_);
        return gave_up_;
    }

  private:
    httplib::Server server_;
    std::mutex m_;
    std::condition_variable cv_;
    int calls_ = 0;
    bool in_call_ = false;
    bool released_ = false;
    bool closing_ = false;
    bool gave_up_ = false;
    int port_ = 0;
    std::thread thread_;
};

struct SlowSetup {
    Provider provider;
    int timeout_ms = 600000;  // the call's own deadline: out of reach unless a test sets it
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
        wallet_ = std::make_unique<SlowWallet>(setup.provider);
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
        if (wallet_)
            wallet_->Release();  // a server that still waits on the wallet gets its answer and stops
        JoinWithdrawal();
        server_.reset();
        wallet_.reset();
    }

    // "withdrawPlumo" of player a on a thread of its own, once the wallet has the call.
    void StartWithdrawal() {
        withdrawal_ = std::thread([this] {
            withdrawal_reply_ = server_->Call(a_, "withdrawPlumo",
                                              {{"address", "0x" + std::string(40, 'a')},
                                               {"amountInPlumo", 1},
                                               {"symbol", "PLUMO"},
                                               {"market", "ethereum"}});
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
    std::atomic<bool> withdrawal_done_{false};
};

TEST_P(SlowProviderTest, OthersAreAnsweredWhileAProviderCallWaits) {
    for (Provider kind : {Provider::Holds, Provider::Trickles}) {
        SCOPED_TRACE(kind == Provider::Holds ? "holds its answer" : "trickles its answer");
        Start({kind});
        if (IsSkipped())
            return;
        StartWithdrawal();
        // The probe and another player's calls, while the wallet still has the withdrawal: had any of
        // them waited for it, it would never have been answered.
        EXPECT_EQ(server_->Request("GET", "/healthz").status, 200);
        EXPECT_EQ(server_->Call(b_, "getsatRedeemed").status, 200);
        EXPECT_EQ(server_->Call(b_, "addPoint", {{"amount", 5}}).status, 200);
        EXPECT_TRUE(wallet_->in_call());
        EXPECT_FALSE(withdrawal_done_.load()) << "the provider call ended before it was let go";
        wallet_->Release();
        JoinWithdrawal();
        EXPECT_EQ(withdrawal_reply_.status, 200) << withdrawal_reply_.body.dump();
        EXPECT_FALSE(wallet_->gave_up());
        TearDown();
        withdrawal_done_ = false;
    }
}

TEST_P(SlowProviderTest, AProviderCallEndsByItsDeadline) {
    // A trickle resets each read's timeout; only the call's own deadline ends it.
    for (Provider kind : {Provider::Holds, Provider::Trickles}) {
        SCOPED_TRACE(kind == Provider::Holds ? "holds its answer" : "trickles its answer");
        Start({kind, /*timeout_ms=*/200});
        if (IsSkipped())
            return;
        StartWithdrawal();
        JoinWithdrawal();
        // The wallet never let the call go: the server ended it. The withdrawal was booked before
        // the call, so its answer says it is on its way; the payout stays pending.
        EXPECT_FALSE(wallet_->gave_up()) << "the call outlived its deadline";
        EXPECT_EQ(withdrawal_reply_.status, 200) << withdrawal_reply_.body.dump();
        TearDown();
        withdrawal_done_ = false;
    }
}

TEST_P(SlowProviderTest, ARequestNoWorkerTakesInTimeIsToldToComeBackAndNotRun) {
    Start({Provider::Holds, 600000, /*workers=*/1, /*queue_timeout_ms=*/100});
    if (IsSkipped())
        return;
    StartWithdrawal();  // holds the one worker until the wallet lets it go
    httplib::Client c("127.0.0.1", server_->port());
    c.set_read_timeout(30, 0);
    httplib::Result r = c.Post("/v1/functions/addPoint", {{"Authorization", "Bearer " + b_.ticket}},
                               json{{"args", {{"amount", 5}}}}.dump(), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    EXPECT_EQ(r->get_header_value("Retry-After"), "1");
    EXPECT_FALSE(withdrawal_done_.load()) << "the refusal waited for the worker";
    wallet_->Release();
    JoinWithdrawal();
    EXPECT_EQ(withdrawal_reply_.status, 200);
    // The refused call never ran, even once the worker was free.
    EXPECT_EQ(server_->Balance(b_.id, kSats), 0);
    EXPECT_EQ(server_->Call(b_, "addPoint", {{"amount", 5}}).status, 200);
    EXPECT_EQ(server_->Balance(b_.id, kSats), 5);
}

TEST_P(SlowProviderTest, AStoppingServerCutsAProviderCallShortAndStillAnswersIt) {
    // The call's own deadline is out of reach and the wallet never lets go: only the stop bound can
    // end the call.
    Start({Provider::Trickles, 600000, 4, 5000, /*stop_timeout_ms=*/50});
    if (IsSkipped())
        return;
    StartWithdrawal();
    server_.reset();
    JoinWithdrawal();
    EXPECT_FALSE(wallet_->gave_up()) << "the stop waited for the wallet";
    // The withdrawal was booked before the call: its answer says it is on its way, and its payout
    // stays pending for the next process to send again with the same key.
    EXPECT_EQ(withdrawal_reply_.status, 200) << withdrawal_reply_.body.dump();
}

PEBBLE_BOTH_STORES(SlowProviderTest);

}  // namespace
}  // namespace pebble::test
