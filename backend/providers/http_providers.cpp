// Payout and wallet providers that speak HTTP + JSON to a configured base address.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "backend/core/log.h"
#include "backend/providers/sandbox.h"

namespace pebble {
namespace {

using nlohmann::json;

// Splits "https://host:port/prefix" into the origin cpp-httplib wants and the path prefix.
struct Endpoint {
    std::string origin;
    // Empty, or begins with a slash and does not end in one, so a path such as "/v1/me" can be
    // appended as it is.
    std::string prefix;
};

Endpoint SplitBase(const std::string& base) {
    const size_t scheme = base.find("://");
    const size_t slash = base.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (slash == std::string::npos)
        return {base, ""};
    std::string prefix = base.substr(slash);
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    return {base.substr(0, slash), prefix};
}

// Cuts calls short at their deadline. cpp-httplib bounds each connect, read and write, not a whole
// call, so a provider that trickles its answer a byte at a time would hold a worker for ever. A call
// past its deadline has its socket shut down, again every few milliseconds until the call has
// returned (a stop that comes before the call has its socket does nothing).
class CallDeadlines {
  public:
    using Clock = std::chrono::steady_clock;

    CallDeadlines() : thread_([this] { Watch(); }) {}
    // The flag is set under the mutex so that the watcher cannot miss it between its test and its
    // wait. The join comes after the lock is released, because the watcher needs the mutex to wake
    // up and leave its loop.
    ~CallDeadlines() {
        {
            std::lock_guard lock(m_);
            stopping_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    CallDeadlines(const CallDeadlines&) = delete;
    CallDeadlines& operator=(const CallDeadlines&) = delete;

    // False once the calls are cancelled: the call must not start.
    bool Begin(httplib::Client* c, Clock::time_point deadline) {
        {
            // The test and the registration share one lock, so a call is either refused here or
            // already in the map when CancelAll sets the flag, and then gets stopped.
            std::lock_guard lock(m_);
            if (cancelled_)
                return false;
            calls_[c] = deadline;
        }
        // The watcher may be asleep until a later deadline, or with none at all; waking it makes
        // it take this one into account.
        cv_.notify_all();
        return true;
    }
    // The call has returned; after this its client is never touched.
    void End(httplib::Client* c) {
        std::lock_guard lock(m_);
        calls_.erase(c);
    }
    // Cancelling is final: the flag is never cleared, so calls under way are stopped by the
    // watcher and later ones are refused by Begin.
    void CancelAll() {
        {
            std::lock_guard lock(m_);
            cancelled_ = true;
        }
        cv_.notify_all();
    }

  private:
    static constexpr auto kRestop = std::chrono::milliseconds(10);

    // Each pass stops the calls that are due and works out the earliest moment to look again. At
    // 1000 ms, with deadlines at 900 and 1500, the first call is stopped and the next pass is due
    // at 1010. Early or spurious wake-ups do no harm, since everything is computed afresh from the
    // map.
    void Watch() {
        std::unique_lock lock(m_);
        while (!stopping_) {
            const auto now = Clock::now();
            auto next = Clock::time_point::max();
            for (auto& [c, deadline] : calls_) {
                if (cancelled_ || deadline <= now) {
                    c->stop();  // under m_, so End cannot return before this has
                    next = std::min(next, now + kRestop);
                } else {
                    next = std::min(next, deadline);
                }
            }
            // No call is registered, so there is no time to wait for, only a notification.
            if (next == Clock::time_point::max())
                cv_.wait(lock);
            else
                cv_.wait_until(lock, next);
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::map<httplib::Client*, Clock::time_point> calls_;
    bool cancelled_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts once the members it uses exist
};

// Sends one provider's requests. Each Send has a client of its own, so concurrent calls share only
// the settings, the endpoint and the deadline watcher, which has its own mutex.
class HttpCaller {
  public:
    explicit HttpCaller(const ProviderSettings& s) : s_(s), ep_(SplitBase(s.base_url)) {}
    void CancelCalls() { deadlines_.CancelAll(); }

    struct Answer {
        // Stays false when the call was cancelled, timed out or broke off; status and body then
        // mean nothing.
        bool reached = false;  // an HTTP answer came back at all
        int status = 0;
        json body;
    };

    // Any method other than "GET" is sent as a POST, and a GET ignores the body.
    Answer Send(const std::string& method, const std::string& path, const httplib::Headers& headers,
                const json& body) const {
        httplib::Client c(ep_.origin);
        // The limit is split into whole seconds and microseconds: 2500 ms becomes 2 s and 500000
        // us. These bounds apply to each step, so several slow steps could together outlast the
        // limit without the deadline below.
        const time_t sec = s_.timeout_ms / 1000;
        const time_t usec = (s_.timeout_ms % 1000) * 1000;
        c.set_connection_timeout(sec, usec);
        c.set_read_timeout(sec, usec);
        c.set_write_timeout(sec, usec);
        const std::string url = ep_.prefix + path;
        Answer a;
        // One deadline for the whole call: connecting, sending and the whole answer.
        const auto started = CallDeadlines::Clock::now();
        if (!deadlines_.Begin(&c, started + std::chrono::milliseconds(s_.timeout_ms))) {
            Log::Warn("provider " + ep_.origin + " " + path + ": not called, the server is stopping");
            return a;
        }
        // Invalid UTF-8 in the body is replaced when it is written out, where the default handler
        // would throw.
        httplib::Result r =
            method == "GET"
                ? c.Get(url.c_str(), headers)
                : c.Post(url.c_str(), headers, body.dump(-1, ' ', false, json::error_handler_t::replace),
                         "application/json");
        // Must come before the client goes out of scope, since the watcher holds a bare pointer to
        // it.
        deadlines_.End(&c);
        if (!r) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(CallDeadlines::Clock::now() - started);
            Log::Warn("provider " + ep_.origin + " " + path + ": " + httplib::to_string(r.error()) +
                      " after " + std::to_string(ms.count()) + " ms");
            return a;
        }
        a.reached = true;
        a.status = r->status;
        // With exceptions off, text that is not JSON gives a discarded value, which is_object()
        // rejects. Callers therefore test for an object before they index the body.
        a.body = json::parse(r->body, nullptr, false);
        return a;
    }

  private:
    // A reference, so the settings must outlive the caller. The providers below pass their own
    // copy, not the constructor's argument.
    const ProviderSettings& s_;
    Endpoint ep_;
    mutable CallDeadlines deadlines_;
};

// A 5xx counts as unknown, like no answer at all, because the payment may have gone through before
// the failure. A 2xx counts as paid on its status alone, without a look at the body.
PaymentResult ToPayment(const HttpCaller::Answer& a) {
    if (!a.reached || a.status >= 500)
        return {CallOutcome::Unknown, "no definite answer"};
    if (a.status >= 200 && a.status < 300)
        return {CallOutcome::Done, "paid"};
    return {CallOutcome::Refused, "refused with HTTP " + std::to_string(a.status)};
}

class HttpPayout final : public PayoutProvider {
  public:
    explicit HttpPayout(const ProviderSettings& s) : s_(s), http_(s_) {}
    Result<PayoutAccount> ExchangeCode(const std::string& code, const std::string& verifier,
                                       const std::string& redirect_uri) override {
        auto token = http_.Send("POST", "/v1/oauth2/token", {},
                                json{{"client_id", s_.client_id},
                                     {"client_secret", s_.client_secret},
                                     {"code", code},
                                     {"code_verifier", verifier},
                                     {"grant_type", "authorization_code"},
                                     {"redirect_uri", redirect_uri}});
        if (!token.reached)
            return Fail(ErrorCode::Unavailable, "the payout service did not answer");
        // The body is not const, so indexing a missing key adds a null, which then fails
        // is_string().
        if (token.status != 200 || !token.body.is_object() || !token.body["access_token"].is_string())
            return Fail(ErrorCode::Unauthorized, "the payout service refused the code");
        // The access token serves only the account request that follows and is not kept.
        const std::string access = token.body["access_token"].get<std::string>();
        auto user = http_.Send("GET", "/v1/oauth2/user", {{"Authorization", "Bearer " + access}}, nullptr);
        if (!user.reached)
            return Fail(ErrorCode::Unavailable, "the payout service did not answer");
        const json d = user.body.is_object() ? user.body["data"] : json();
        // contains() first: indexing a const object with a missing key is undefined.
        if (user.status != 200 || !d.is_object() || !d.contains("gamertag") || !d["gamertag"].is_string())
            return Fail(ErrorCode::Unauthorized, "the payout service did not return the account");
        // Only the gamertag is required, because Pay addresses the payment by it; a missing id or
        // email becomes an empty string.
        return PayoutAccount{d.value("id", ""), d.value("email", ""), d["gamertag"].get<std::string>()};
    }
    void CancelCalls() override { http_.CancelCalls(); }
    // After an Unknown outcome a retry has to carry the same key, or the provider cannot tell it
    // from a second payment.
    PaymentResult Pay(const std::string& key, const PayoutAccount& to, int64_t sats) override {
        return ToPayment(http_.Send("POST", "/v0/payments",
                                    {{"apikey", s_.client_secret}, {"Idempotency-Key", key}},
                                    json{{"gamertag", to.gamertag}, {"amount", sats}}));
    }

  private:
    // Declared before http_, which refers to it: members are built in this order and destroyed in
    // reverse.
    ProviderSettings s_;
    HttpCaller http_;
};

class HttpWallet final : public WalletProvider {
  public:
    explicit HttpWallet(const ProviderSettings& s) : s_(s), http_(s_) {}
    // The user's token travels as the bearer and the server's own secret as the API key. The email
    // is read from the top level of the answer, not from a "data" object as in the payout service.
    Result<WalletAccount> CheckToken(const std::string& token) override {
        auto a = http_.Send("GET", "/v1/me",
                            {{"Authorization", "Bearer " + token}, {"x-api-key", s_.client_secret}}, nullptr);
        if (!a.reached)
            return Fail(ErrorCode::Unavailable, "the wallet service did not answer");
        if (a.status != 200 || !a.body.is_object() || !a.body["email"].is_string())
            return Fail(ErrorCode::Unauthorized, "the wallet refused the token");
        return WalletAccount{a.body["email"].get<std::string>()};
    }
    void CancelCalls() override { http_.CancelCalls(); }
    PaymentResult Transfer(const std::string& key, const std::string& target, const std::string& currency,
                           int64_t amount) override {
        return ToPayment(http_.Send("POST", "/v1/transfers",
                                    {{"x-api-key", s_.client_secret}, {"Idempotency-Key", key}},
                                    json{{"target", target}, {"currency", currency}, {"amount", amount}}));
    }

  private:
    ProviderSettings s_;
    HttpCaller http_;
};

}  // namespace

// The provider copies the settings, so the argument may go away after the call. Each provider runs
// its own watcher thread, joined when the provider is destroyed.
std::unique_ptr<PayoutProvider> MakeHttpPayoutProvider(const ProviderSettings& settings) {
    return std::make_unique<HttpPayout>(settings);
}

std::unique_ptr<WalletProvider> MakeHttpWalletProvider(const ProviderSettings& settings) {
    return std::make_unique<HttpWallet>(settings);
}

}  // namespace pebble
