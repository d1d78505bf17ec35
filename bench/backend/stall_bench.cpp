// What other players wait for while payout-service calls hang: an in-process server on loopback
// (SQLite, 16 event loops, the default workers) whose wallet service trickles its answers a byte at a
// time, with `kHeld` withdrawals held by it, while one client asks `/healthz` and another player
// calls "addPoint" in turn. Prints the answer times (p50, p99, max) of both; the target is 100 ms.
#include <httplib.h>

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
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))]; };
    std::printf("%-34s p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms  (%zu answers)\n", what, at(0.5), at(0.99),
                ms.back(), ms.size());
}

}  // namespace

int main() {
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

    auto [other_id, other_ticket] = sign_in("stall-other");
    httplib::Client probe("127.0.0.1", port), other("127.0.0.1", port);
    other.set_keep_alive(true);
    other.set_tcp_nodelay(true);
    probe.set_tcp_nodelay(true);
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
    if (!probe_ms.empty())
        Print("/healthz", probe_ms);
    if (!call_ms.empty())
        Print("another player's \"addPoint\"", call_ms);

    stopping = true;
    server.Stop();
    server_thread.join();
    for (auto& t : held)
        t.join();
    wallet.stop();
    wallet_thread.join();
    std::filesystem::remove_all(dir);
    return probe_ms.size() == kSamples && call_ms.size() == kSamples ? 0 : 1;
}
