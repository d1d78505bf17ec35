// What other players wait for while others hold the server: an in-process server on loopback
// (SQLite, 16 event loops, the default workers and HTTP limits) with, in turn,
//  - 1000 idle sockets from 25 addresses, then 1000 half-sent request heads: `/healthz` timed;
//  - `kHeld` withdrawals held by a wallet service that trickles its answers a byte at a time:
//    `/healthz` and another player's "addPoint" timed in turn;
//  - one player's money functions from 16 threads at once: another player's "getPoints" timed;
//  - then the stop of the server with the withdrawals still held (http.stop_timeout_ms 300 ms).
// Prints the answer times (p50, p99, max); the target is 100 ms. The tests check the same as
// behaviour (connection_limits_test, slow_provider_test, lock_order_test), without timing it.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "backend/api/api.h"
#include "backend/core/clock.h"
#include "backend/core/log.h"
#include "backend/http/http_server.h"
#include "backend/model/ledger.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
constexpr int kHeld = 32;      // held at once: two on every event loop (16 by default)
constexpr int kSamples = 400;  // answers timed per kind
constexpr int kCallMs = 3000;  // the service calls' deadline

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Print(const char* what, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("%-34s no answers\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))]; };
    std::printf("%-34s p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms  (%zu answers)\n", what, at(0.5), at(0.99),
                ms.back(), ms.size());
}

// A socket from 127.0.0.x to the server that sends `bytes` and then holds still; -1 if refused.
int HoldSocket(int port, int address, const std::string& bytes) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{}, server{};
    local.sin_family = server.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7f000100u + static_cast<uint32_t>(address));  // 127.0.1.x
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 ||
        (!bytes.empty() && send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0)) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

// `/healthz` on a new connection each time, as a prober asks it.
std::vector<double> TimeHealth(int port, int samples) {
    std::vector<double> ms;
    for (int i = 0; i < samples; ++i) {
        const auto t0 = Clock::now();
        httplib::Client probe("127.0.0.1", port);
        auto r = probe.Get("/healthz");
        if (r && r->status == 200)
            ms.push_back(Ms(Clock::now() - t0));
    }
    return ms;
}

}  // namespace

int main() {
    rlimit lim{};  // two sockets a held connection, both in this process
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = std::min<rlim_t>(std::max<rlim_t>(lim.rlim_cur, 8192), lim.rlim_max);
    setrlimit(RLIMIT_NOFILE, &lim);
    pebble::Log::SetSink([](pebble::LogLevel, const std::string&) {});  // the held calls' warnings
    std::atomic<bool> stopping{false};
    httplib::Server wallet;
    wallet.Post("/v1/transfers", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
            if (stopping || !sink.write(" ", 1))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return true;
        });
    });
    const int wallet_port = wallet.bind_to_any_port("127.0.0.1");
    std::thread wallet_thread([&] { wallet.listen_after_bind(); });

    const auto dir = std::filesystem::temp_directory_path() / "pebble-stall-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    pebble::Settings s;
    s.db = "sqlite:" + (dir / "stall.db").string();
    s.threads = 16;  // so that a run of an older server, whose handlers ran on the loops, compares
    s.rate_per_second = 0;
    s.accounts_per_address_per_hour = 0;
    s.http.connections_per_address = 1000;
    s.wallet.mode = "http";
    s.wallet.base_url = "http://127.0.0.1:" + std::to_string(wallet_port) + "/";
    s.wallet.client_secret = "bench";
    s.wallet.timeout_ms = kCallMs;
    s.wallet.attempts = 1;
    s.http.stop_timeout_ms = 300;
    s.economy.add_point_max_per_day = 0;  // no daily bound on the money functions below
    pebble::SystemClock clock;
    auto services = pebble::Services::Create(s, clock);
    if (!services) {
        std::fprintf(stderr, "stall_bench: %s\n", services.error().message.c_str());
        return 1;
    }
    pebble::Api api(**services);
    pebble::HttpServer server(api, (*services)->settings);
    const int port = *server.Bind("127.0.0.1", 0);
    std::thread server_thread([&] { server.Run(); });

    auto sign_in = [&](const std::string& device) {
        httplib::Client c("127.0.0.1", port);
        for (int i = 0; i < 200; ++i) {
            auto r =
                c.Post("/v1/auth/device",
                       json{{"title_id", s.title_id}, {"device_id", device}, {"create_account", true}}.dump(),
                       "application/json");
            if (r && r->status == 200) {
                const json j = json::parse(r->body);
                return std::pair{j["player_id"].get<std::string>(), j["session_ticket"].get<std::string>()};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::pair{std::string(), std::string()};
    };
    // Sockets that hold connections open: idle, then with half a request head (both within the
    // head deadline of 10 s, so none is closed while measured).
    bool all_answered = true;
    const std::string half_head = "POST /v1/functions/getPoints HTTP/1.1\r\nHost: pebble\r\nContent-Le";
    for (const auto& [what, bytes] : {std::pair{"/healthz beside 1000 idle sockets", std::string()},
                                      std::pair{"/healthz beside 1000 half heads", half_head}}) {
        std::vector<int> fds;
        for (int i = 0; i < 1000; ++i) {
            if (const int fd = HoldSocket(port, 1 + i % 25, bytes); fd >= 0)
                fds.push_back(fd);
        }
        const std::vector<double> ms = TimeHealth(port, 200);
        std::printf("%zu sockets held:\n", fds.size());
        Print(what, ms);
        all_answered = all_answered && ms.size() == 200;
        for (int fd : fds)
            close(fd);
    }

    auto [other_id, other_ticket] = sign_in("stall-other");
    httplib::Client probe("127.0.0.1", port), other("127.0.0.1", port);
    other.set_keep_alive(true);
    other.set_tcp_nodelay(true);
    probe.set_tcp_nodelay(true);

    // One player's money functions from 16 threads, each on a connection of its own, while another
    // player reads its balance.
    {
        auto [busy_id, busy_ticket] = sign_in("stall-busy");
        (void)(*services)->db->Transact(
            pebble::TxKind::Write, [&, id = busy_id](pebble::Tx& tx) -> pebble::Status {
                PEBBLE_TRY(b, pebble::ChangeBalance(
                                  tx, {id, pebble::kSats, 1000000, "bench", "bench", clock.NowMs()}));
                return pebble::Ok();
            });
        std::atomic<bool> moving{true};
        std::atomic<int> moved{0};
        std::vector<std::thread> movers;
        for (int t = 0; t < 16; ++t) {
            movers.emplace_back([&, t, ticket = busy_ticket] {
                httplib::Client c("127.0.0.1", port);
                c.set_keep_alive(true);
                const char* fn = t % 2 == 0 ? "/v1/functions/addPoint" : "/v1/functions/subtractPoint";
                while (moving) {
                    auto r = c.Post(fn, {{"Authorization", "Bearer " + ticket}},
                                    json{{"args", {{"amount", 1}}}}.dump(), "application/json");
                    moved += r && r->status == 200 ? 1 : 0;
                }
            });
        }
        // Until the movers have made 400 calls, so that the reads meet them throughout.
        std::vector<double> read_ms;
        for (int i = 0; i < kSamples || moved < 400; ++i) {
            const auto t0 = Clock::now();
            auto r = other.Post("/v1/functions/getPoints", {{"Authorization", "Bearer " + other_ticket}},
                                json{{"args", nullptr}}.dump(), "application/json");
            if (r && r->status == 200)
                read_ms.push_back(Ms(Clock::now() - t0));
        }
        moving = false;
        for (auto& t : movers)
            t.join();
        std::printf(
            "one player's \"addPoint\" and \"subtractPoint\" from 16 threads (%d answered meanwhile):\n",
            moved.load());
        Print("another player's \"getPoints\"", read_ms);
        all_answered = all_answered && read_ms.size() >= kSamples;
    }

    // The held withdrawals: each player's call waits on the wallet until its deadline, then again.
    std::vector<std::thread> held;
    for (int i = 0; i < kHeld; ++i) {
        auto [id, ticket] = sign_in("stall-held-" + std::to_string(i));
        (void)(*services)->db->Transact(
            pebble::TxKind::Write, [&, id = id](pebble::Tx& tx) -> pebble::Status {
                PEBBLE_TRY(b, pebble::ChangeBalance(
                                  tx, {id, pebble::kPlumo, 1000000, "bench", "bench", clock.NowMs()}));
                return pebble::Ok();
            });
        held.emplace_back([&, ticket = ticket] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(30, 0);
            const json body{{"args",
                             {{"address", "0x" + std::string(40, 'a')},
                              {"amountInPlumo", 1},
                              {"symbol", "PLUMO"},
                              {"market", "ethereum"}}}};
            while (!stopping)
                c.Post("/v1/functions/withdrawPlumo", {{"Authorization", "Bearer " + ticket}}, body.dump(),
                       "application/json");
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // every held call is with the wallet

    std::vector<double> probe_ms, call_ms;
    for (int i = 0; i < kSamples; ++i) {
        auto t0 = Clock::now();
        auto r = probe.Get("/healthz");
        if (r && r->status == 200)
            probe_ms.push_back(Ms(Clock::now() - t0));
        t0 = Clock::now();
        r = other.Post("/v1/functions/addPoint", {{"Authorization", "Bearer " + other_ticket}},
                       json{{"args", {{"amount", 1}}}}.dump(), "application/json");
        if (r && r->status == 200)
            call_ms.push_back(Ms(Clock::now() - t0));
    }
    std::printf("%d withdrawals held by a wallet service that trickles (call deadline %d ms):\n", kHeld,
                kCallMs);
    Print("/healthz", probe_ms);
    Print("another player's \"addPoint\"", call_ms);

    // The stop, with the withdrawals still held by the wallet: the calls are cut short at
    // http.stop_timeout_ms and their requests answered.
    const auto stop_t0 = Clock::now();
    server.Stop();
    server_thread.join();
    std::printf("%-34s %7.2f ms  (http.stop_timeout_ms %d)\n", "stop with the calls held",
                Ms(Clock::now() - stop_t0), s.http.stop_timeout_ms);
    stopping = true;
    for (auto& t : held)
        t.join();
    wallet.stop();
    wallet_thread.join();
    std::filesystem::remove_all(dir);
    return all_answered && probe_ms.size() == kSamples && call_ms.size() == kSamples ? 0 : 1;
}
