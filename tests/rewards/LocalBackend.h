#pragma once
// The real backend in-process on loopback for one test, sandbox on, with a clock the test sets,
// and the client's HTTP and backend clients on the test's world.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "api/api.h"
#include "api/services.h"
#include "core/clock.h"
#include "core/log.h"
#include "engine/World.h"
#include "http/http_server.h"
#include "platform/BackendClient.h"
#include "platform/HttpClient.h"
#include "tests/platform/TempDir.h"

namespace rewards::test {

// 2024-03-04 10:00:00 UTC.
inline constexpr int64_t kStartMs = 1709546400000;

class LocalBackend {
  public:
    explicit LocalBackend(engine::World& world) : world_(world) {
        pebble::Log::SetQuiet(true);
        pebble::Settings s;
        s.db = "sqlite:" + (dir_ / "backend.db").string();
        s.rate_per_second = 0;
        s.sandbox = true;
        s.threads = 8;
        s.db_pool = 4;
        auto created = pebble::Services::Create(s, clock);
        if (!created) {
            ADD_FAILURE() << created.error().message;
            return;
        }
        services_ = std::move(*created);
        api_ = std::make_unique<pebble::Api>(*services_);
        http_ = std::make_unique<pebble::HttpServer>(*api_, services_->settings);
        auto port = http_->Bind("127.0.0.1", 0);
        if (!port) {
            ADD_FAILURE() << port.error().message;
            return;
        }
        port_ = *port;
        thread_ = std::thread([this] { http_->Run(); });
        client_ = std::make_unique<platform::HttpClient>(world);
        platform::HttpClient::SetCurrent(client_.get());
        backend_ = std::make_unique<platform::BackendClient>(*client_, address(), "pebble-dev");
        platform::BackendClient::SetCurrent(backend_.get());
    }
    ~LocalBackend() {
        platform::BackendClient::SetCurrent(nullptr);
        platform::HttpClient::SetCurrent(nullptr);
        backend_.reset();
        client_.reset();
        if (http_) {
            http_->Stop();
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    platform::BackendClient& backend() { return *backend_; }
    pebble::Services& services() { return *services_; }

    // Steps the world (0.02 s a frame) until `done` or `maxFrames` frames; the network runs meanwhile.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 1000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) {
                return true;
            }
            world_.Step(0.02f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // Steps until every request in flight has been delivered.
    bool Settle() {
        return StepUntil([&] { return client_->InFlight() == 0; });
    }
    // Signs the backend client in under `device`.
    std::string SignIn(const std::string& device) {
        bool done = false;
        std::string player;
        backend_->LoginWithCustomId(
            device, true, {}, {},
            [&](const platform::LoginResult& r) {
                player = r.playerId;
                done = true;
            },
            [&](const platform::BackendError& e) {
                ADD_FAILURE() << e.Report();
                done = true;
            });
        StepUntil([&] { return done; });
        return player;
    }

    pebble::FixedClock clock{kStartMs};

  private:
    engine::World& world_;
    testutil::TempDir dir_;
    std::unique_ptr<pebble::Services> services_;
    std::unique_ptr<pebble::Api> api_;
    std::unique_ptr<pebble::HttpServer> http_;
    std::thread thread_;
    int port_ = 0;
    std::unique_ptr<platform::HttpClient> client_;
    std::unique_ptr<platform::BackendClient> backend_;
};

}  // namespace rewards::test
