// The HTTP layer against clients that hold connections open, send slowly or declare huge bodies:
// the server must keep answering everyone else, and bound what each client can hold.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "test_server.h"

namespace pebble::test {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// How long a client waits for what it expects: only a failing test waits this long. Every check
// follows from what the server did (answered, closed, refused), not from how long it took; the
// answer times are measured by bench/backend/stall_bench.
constexpr auto kBound = std::chrono::milliseconds(30000);

// A client socket on loopback. Every 127.x.y.z address is the local host, so a test can play
// many clients, each from an address of its own.
class RawClient {
  public:
    RawClient(const std::string& from, int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
            if (fd_ >= 0)
                close(fd_);
            fd_ = -1;
        }
    }
    ~RawClient() {
        if (fd_ >= 0)
            close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool ok() const { return fd_ >= 0; }
    bool Send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    // Reads until the server closes the connection, or until `want` is in what was read, or the
    // time runs out. Returns what was read; closed() tells whether the server closed.
    std::string Read(std::chrono::milliseconds limit, const std::string& want = "") {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until && (want.empty() || got_.find(want) == std::string::npos)) {
            pollfd p{fd_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (poll(&p, 1, static_cast<int>(std::max<int64_t>(1, left.count()))) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            got_.append(buf, static_cast<size_t>(n));
        }
        return got_;
    }
    bool closed() const { return closed_; }
    // Half-closes, then waits until the server has closed its side too.
    bool CloseAndAwaitServer() {
        shutdown(fd_, SHUT_WR);
        Read(kBound);
        return closed_;
    }
    void Forget() { got_.clear(); }  // what was read so far, so that the next Read shows only the next answer

  private:
    int fd_ = -1;
    std::string got_;
    bool closed_ = false;
};

int StatusOf(const std::string& answer) {
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12)
        return 0;
    return std::atoi(answer.substr(9, 3).c_str());
}

json BodyOf(const std::string& answer) {
    const size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? json() : json::parse(answer.substr(at + 4), nullptr, false);
}

// Two clients' sockets per connection live in this one process.
void RaiseOpenFileLimit() {
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_cur < 8192 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = std::min<rlim_t>(8192, lim.rlim_max);
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

// Nine health checks from an address of their own, each on a new connection: how many were answered.
int ProbeHealth(int port) {
    int answered = 0;
    for (int i = 0; i < 9; ++i) {
        RawClient c("127.0.0.1", port);
        if (!c.ok() || !c.Send("GET /healthz HTTP/1.1\r\nHost: pebble\r\nConnection: close\r\n\r\n"))
            continue;
        const std::string answer = c.Read(kBound, "\"ok\"}");
        if (StatusOf(answer) == 200 && answer.find("\"ok\"}") != std::string::npos)
            ++answered;
    }
    return answered;
}

class ConnectionLimitsTest : public StoreTest {
  protected:
    Settings MakeSettings() override {
        RaiseOpenFileLimit();
        Settings s = TestServer::TestSettings();
        // The shipped HTTP defaults, as an attacker meets them.
        s.threads = Settings().threads;
        s.http = HttpSettings();
        return s;
    }
};

TEST_P(ConnectionLimitsTest, HealthzAnswersWhileClientsHoldConnections) {
    const std::string half_head = "POST /v1/functions/getPoints HTTP/1.1\r\nHost: pebble\r\nContent-Le";
    struct Case {
        const char* what;
        int sockets;
        int addresses;
        std::string send;
    };
    const Case cases[] = {
        {"64 idle sockets from one address", 64, 1, ""},
        {"1000 idle sockets from one address", 1000, 1, ""},
        {"1000 idle sockets from 25 addresses", 1000, 25, ""},
        {"70 half-sent heads from one address", 70, 1, half_head},
        {"1000 half-sent heads from 25 addresses", 1000, 25, half_head},
    };
    for (const Case& k : cases) {
        std::vector<std::unique_ptr<RawClient>> held;
        for (int i = 0; i < k.sockets; ++i) {
            const std::string from = "127.0.1." + std::to_string(1 + i % k.addresses);
            held.push_back(std::make_unique<RawClient>(from, srv().port()));
            ASSERT_TRUE(held.back()->ok()) << k.what << ": socket " << i;
            if (!k.send.empty())
                held.back()->Send(k.send);
        }
        EXPECT_EQ(ProbeHealth(srv().port()), 9) << k.what;
    }
}

TEST_P(ConnectionLimitsTest, ADeclaredBodyOverTheLimitGets413BeforeItIsSent) {
    const std::string head =
        "POST /v1/functions/getPoints HTTP/1.1\r\nHost: pebble\r\nContent-Type: application/json\r\n";
    struct Case {
        const char* what;
        std::string request;
    };
    const Case cases[] = {
        {"huge length, two bytes sent", head + "Content-Length: 99999999999\r\n\r\n{}"},
        {"one byte over the limit, none sent", head + "Content-Length: 65537\r\n\r\n"},
        {"asks to continue", head + "Content-Length: 1000000\r\nExpect: 100-continue\r\n\r\n"},
        {"chunked past the limit", head + "Transfer-Encoding: chunked\r\n\r\n10000\r\n" +
                                       std::string(0x10000, ' ') + "\r\n10\r\n" + std::string(16, ' ') +
                                       "\r\n0\r\n\r\n"},
    };
    for (const Case& k : cases) {
        RawClient c("127.0.0.2", srv().port());
        ASSERT_TRUE(c.ok());
        c.Send(k.request);
        // Nothing more is sent: an answer at all shows that the server did not wait for the body.
        const std::string answer = c.Read(kBound, "}}");
        EXPECT_EQ(StatusOf(answer), 413) << k.what << ": " << answer.substr(0, 200);
        EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << k.what;
        EXPECT_EQ(BodyOf(answer)["error"]["code"], "payload_too_large") << k.what;
        // The rest of the body is not waited for: the server closes.
        c.Read(kBound);
        EXPECT_TRUE(c.closed()) << k.what;
    }
    EXPECT_EQ(srv().Request("GET", "/healthz").status, 200);
}

INSTANTIATE_TEST_SUITE_P(Stores, ConnectionLimitsTest, ::testing::Values(StoreKind::Sqlite), StoreName);

constexpr int kOutOfReachMs = 3600000;
const std::string kProbe = "GET /healthz HTTP/1.1\r\nHost: p\r\n\r\n";

// A silent socket opened now, and closed by the server at its head deadline: once it is closed, a
// head deadline has passed for every connection that was waiting before it opened.
bool AHeadDeadlinePasses(int port) {
    RawClient witness("127.0.0.2", port);
    witness.Read(kBound);
    return witness.closed();
}

// Head and body deadlines short enough for a test to reach; the idle limit out of reach, so that
// whatever closes a connection here is the head or body deadline.
class HeadDeadlineTest : public StoreTest {
  protected:
    Settings MakeSettings() override {
        Settings s = TestServer::TestSettings();
        s.http.head_timeout_ms = 200;
        s.http.body_timeout_ms = 200;
        s.http.idle_timeout_ms = kOutOfReachMs;
        return s;
    }
};

TEST_P(HeadDeadlineTest, SlowClientsAreCutOffAtTheDeadline) {
    struct Case {
        const char* what;
        std::string send;
        bool trickle;  // one more header line every 50 ms, as long as the server listens
    };
    const Case cases[] = {
        {"silent socket", "", false},
        {"half a head", "GET /healthz HTTP/1.1\r\nHo", false},
        {"a head trickled line by line", "GET /healthz HTTP/1.1\r\n", true},
        {"half a body",
         "POST /v1/auth/device HTTP/1.1\r\nHost: p\r\nContent-Length: 100\r\n\r\n{\"a\":", false},
    };
    for (const Case& k : cases) {
        RawClient c("127.0.0.2", srv().port());
        ASSERT_TRUE(c.ok());
        const auto give_up = Clock::now() + kBound;
        c.Send(k.send);
        // The trickle never completes its head (in the bound it stays under the head size limit):
        // only the deadline for the whole head can end it.
        while (k.trickle && Clock::now() < give_up && c.Send("X-Slow: 1\r\n")) {
            c.Read(std::chrono::milliseconds(50));
            if (c.closed())
                break;
        }
        c.Read(kBound);
        EXPECT_TRUE(c.closed()) << k.what;
        EXPECT_EQ(c.Read(std::chrono::milliseconds(0)).find("HTTP/1.1"), std::string::npos) << k.what;
    }
    // A client that sends in time is still served.
    RawClient c("127.0.0.2", srv().port());
    c.Send(kProbe);
    EXPECT_EQ(StatusOf(c.Read(kBound, "}")), 200);
}

TEST_P(HeadDeadlineTest, AKeptAliveConnectionWaitsIdleLongerThanAHeadThenTheHeadHasItsOwn) {
    RawClient c("127.0.0.2", srv().port());
    ASSERT_TRUE(c.ok());
    c.Send(kProbe);
    EXPECT_EQ(StatusOf(c.Read(kBound, "}")), 200);
    // Idle for longer than a head may take (two head deadlines pass for connections opened after
    // its answer): still open, still served.
    c.Forget();
    ASSERT_TRUE(AHeadDeadlinePasses(srv().port()));
    ASSERT_TRUE(AHeadDeadlinePasses(srv().port()));
    c.Send(kProbe);
    EXPECT_EQ(StatusOf(c.Read(kBound, "}")), 200);
    EXPECT_FALSE(c.closed());
    // Then half a head after another idle wait: the head's deadline runs from its first byte, and
    // closes the connection, the idle limit being out of reach.
    c.Forget();
    ASSERT_TRUE(AHeadDeadlinePasses(srv().port()));
    c.Send("GET /healthz HTTP/1.1\r\nHo");
    c.Read(kBound);
    EXPECT_TRUE(c.closed());
}

INSTANTIATE_TEST_SUITE_P(Stores, HeadDeadlineTest, ::testing::Values(StoreKind::Sqlite), StoreName);

// The idle limit short enough for a test to reach; the head and body deadlines out of reach.
class IdleDeadlineTest : public StoreTest {
  protected:
    Settings MakeSettings() override {
        Settings s = TestServer::TestSettings();
        s.http.head_timeout_ms = kOutOfReachMs;
        s.http.body_timeout_ms = kOutOfReachMs;
        s.http.idle_timeout_ms = 200;
        return s;
    }
};

TEST_P(IdleDeadlineTest, ASilentKeptAliveConnectionIsClosedAtTheIdleLimit) {
    RawClient idle("127.0.0.2", srv().port());
    ASSERT_TRUE(idle.ok());
    idle.Send(kProbe);
    EXPECT_EQ(StatusOf(idle.Read(kBound, "}")), 200);
    idle.Read(kBound);
    EXPECT_TRUE(idle.closed());
    // A connection that has not sent its first request yet waits for its head, not the idle limit.
    RawClient fresh("127.0.0.2", srv().port());
    RawClient after("127.0.0.2", srv().port());
    after.Send(kProbe);
    EXPECT_EQ(StatusOf(after.Read(kBound, "}")), 200);
    after.Read(kBound);
    EXPECT_TRUE(after.closed());
    fresh.Send(kProbe);
    EXPECT_EQ(StatusOf(fresh.Read(kBound, "}")), 200);
}

INSTANTIATE_TEST_SUITE_P(Stores, IdleDeadlineTest, ::testing::Values(StoreKind::Sqlite), StoreName);

// Connection limits small enough for a test to reach, and sign-ins limited per address.
class TightLimitsTest : public StoreTest {
  protected:
    Settings MakeSettings() override {
        Settings s = TestServer::TestSettings();
        s.http.connections_per_address = 4;
        s.http.max_connections = 6;
        s.rate_per_second = 0.001;
        s.rate_burst = 2;
        return s;
    }
};

TEST_P(TightLimitsTest, ConnectionsAreLimitedPerAddressAndInTotal) {
    const std::string probe = "GET /healthz HTTP/1.1\r\nHost: p\r\n\r\n";
    auto answer_to = [&](RawClient& c) {
        c.Send(probe);
        return c.Read(kBound, "}");
    };
    std::vector<std::unique_ptr<RawClient>> a;
    for (int i = 0; i < 4; ++i) {
        a.push_back(std::make_unique<RawClient>("127.0.0.2", srv().port()));
        EXPECT_EQ(StatusOf(answer_to(*a.back())), 200) << "connection " << i << " of the first address";
    }
    RawClient fifth("127.0.0.2", srv().port());
    const std::string refused = fifth.Read(kBound, "}}");
    EXPECT_EQ(StatusOf(refused), 429) << refused;
    EXPECT_EQ(BodyOf(refused)["error"]["code"], "rate_limited");

    RawClient b1("127.0.0.3", srv().port()), b2("127.0.0.3", srv().port());
    EXPECT_EQ(StatusOf(answer_to(b1)), 200);
    EXPECT_EQ(StatusOf(answer_to(b2)), 200);
    RawClient full("127.0.0.4", srv().port());
    EXPECT_EQ(StatusOf(full.Read(kBound, "}}")), 503);

    // A connection that ends gives its place back: once the server has closed its side, a new one
    // from the same address is served (the place is given back just after the close, so the first
    // try may still be refused).
    ASSERT_TRUE(a.back()->CloseAndAwaitServer());
    a.pop_back();
    std::string again;
    const auto give_up = Clock::now() + kBound;
    while (StatusOf(again) != 200 && Clock::now() < give_up) {
        RawClient c("127.0.0.2", srv().port());
        again = answer_to(c);
    }
    EXPECT_EQ(StatusOf(again), 200) << again;
}

TEST_P(TightLimitsTest, TheApiSeesEachClientsAddress) {
    // Sign-ins are rate limited per address: one busy address does not limit another.
    auto sign_in = [&](const char* from) {
        RawClient c(from, srv().port());
        const std::string body = R"({"title_id":"pebble-dev","device_id":"d","create_account":true})";
        c.Send("POST /v1/auth/device HTTP/1.1\r\nHost: p\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body);
        return StatusOf(c.Read(kBound, "}"));
    };
    EXPECT_EQ(sign_in("127.0.0.2"), 200);
    EXPECT_EQ(sign_in("127.0.0.2"), 200);
    EXPECT_EQ(sign_in("127.0.0.2"), 429);
    EXPECT_EQ(sign_in("127.0.0.3"), 200);
}

INSTANTIATE_TEST_SUITE_P(Stores, TightLimitsTest, ::testing::Values(StoreKind::Sqlite), StoreName);

class WireTest : public StoreTest {};

TEST_P(WireTest, KeepAlivePipeliningAndChunkedBodies) {
    RawClient c("127.0.0.2", srv().port());
    // Two requests in one write are answered in order on the same connection.
    c.Send("GET /healthz HTTP/1.1\r\nHost: p\r\n\r\nGET /v1/account HTTP/1.1\r\nHost: p\r\n\r\n");
    const std::string two = c.Read(kBound, "required\"}}");
    const size_t first = two.find("HTTP/1.1 200"), second = two.find("HTTP/1.1 401");
    EXPECT_NE(first, std::string::npos) << two;
    EXPECT_NE(second, std::string::npos) << two;
    EXPECT_LT(first, second);
    EXPECT_FALSE(c.closed());
    // A chunked body, then a form post, on the same kept-alive connection.
    const std::string sign_in = R"({"title_id":"pebble-dev","device_id":"chunky","create_account":true})";
    char size[16];
    std::snprintf(size, sizeof size, "%zx", sign_in.size());
    c.Send(std::string("POST /v1/auth/device HTTP/1.1\r\nHost: p\r\nTransfer-Encoding: chunked\r\n\r\n") +
           size + "\r\n" + sign_in + "\r\n0\r\n\r\n");
    const std::string chunked = c.Read(kBound, "session_ticket");
    EXPECT_NE(chunked.find("session_ticket"), std::string::npos) << chunked;
    EXPECT_FALSE(c.closed());
}

TEST_P(WireTest, QueryAndFormParametersAreDecoded) {
    // The sandbox approval reads its parameters from the query or a form body, as a browser sends them.
    RawClient c("127.0.0.2", srv().port());
    const std::string form =
        "redirectUrl=app%3A%2F%2Fpebble-legion%2Fconnect&email=a%2Bb%40x.test&decision=approve";
    c.Send(
        "POST /sandbox/wallet/approve HTTP/1.1\r\nHost: p\r\nContent-Type: "
        "application/x-www-form-urlencoded\r\n"
        "Content-Length: " +
        std::to_string(form.size()) + "\r\n\r\n" + form);
    const std::string answer = c.Read(kBound, "\r\n\r\n");
    EXPECT_EQ(StatusOf(answer), 302) << answer;
    EXPECT_NE(answer.find("Location: app://pebble-legion/connect?response="), std::string::npos) << answer;
    EXPECT_NE(answer.find("a%2Bb%40x.test"), std::string::npos) << answer;
}

TEST_P(WireTest, StopAnswersTheRequestInFlightAndClosesIdleConnections) {
    HttpServer server(srv().api(), srv().services().settings);
    auto port = server.Bind("127.0.0.1", 0);
    ASSERT_TRUE(port.ok());
    std::thread run([&] { server.Run(); });
    RawClient idle("127.0.0.2", *port), busy("127.0.0.3", *port);
    idle.Send("GET /healthz HTTP/1.1\r\nHost: p\r\n\r\n");
    EXPECT_EQ(StatusOf(idle.Read(kBound, "}")), 200);
    // The interim answer shows that the server has the head and waits for the body.
    const std::string body = R"({"title_id":"pebble-dev","device_id":"late","create_account":true})";
    busy.Send("POST /v1/auth/device HTTP/1.1\r\nHost: p\r\nExpect: 100-continue\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n");
    EXPECT_EQ(StatusOf(busy.Read(kBound, "\r\n\r\n")), 100);

    server.Stop();
    idle.Read(kBound);
    EXPECT_TRUE(idle.closed());
    busy.Send(body);
    const std::string answer = busy.Read(kBound);
    EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    EXPECT_NE(answer.find("session_ticket"), std::string::npos) << answer;
    EXPECT_TRUE(busy.closed());
    run.join();
    // Stopped, nothing listens any more.
    RawClient late("127.0.0.2", *port);
    EXPECT_FALSE(late.ok());
}

INSTANTIATE_TEST_SUITE_P(Stores, WireTest, ::testing::Values(StoreKind::Sqlite), StoreName);

}  // namespace
}  // namespace pebble::test
