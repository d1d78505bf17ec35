#pragma once
// The real backend in-process on loopback for one test (the game's built-in server: sandbox on),
// with a clock the test sets, and the client's HTTP and backend clients provided to the test's world.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <atomic>

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "app/EmbeddedBackend.h"
#include "engine/World.h"
#include "platform/BackendClient.h"
#include "platform/HttpClient.h"
#include "tests/platform/StepUntil.h"
#include "tests/platform/TempDir.h"

namespace rewards::test {

// 2024-03-04 10:00:00 UTC.
inline constexpr int64_t kStartMs = 1709546400000;

class LocalBackend {
  public:
    explicit LocalBackend(engine::World& world) : world_(world) {
        app::EmbeddedBackend::Config config;
        config.dbFile = dir_ / "backend.sqlite";
        config.nowMs = [this] { return nowMs.load(); };
        config.quiet = true;
        std::string error;
        server_ = app::EmbeddedBackend::Start(config, &error);
        if (!server_) {
            ADD_FAILURE() << error;
            return;
        }
        port_ = server_->port();
        client_ = std::make_unique<platform::HttpClient>(world);
        world.services().Provide(*client_);
        backend_ = std::make_unique<platform::BackendClient>(*client_, address(), "pebble-dev");
        world.services().Provide(*backend_);
    }
    ~LocalBackend() {
        if (backend_) {
            world_.services().Withdraw(*backend_);
            world_.services().Withdraw(*client_);
        }
        backend_.reset();
        client_.reset();
        server_.reset();
    }

    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    platform::BackendClient& backend() { return *backend_; }

    // Steps the world (0.02 s a frame) until `done`; the network runs meanwhile.
    bool StepUntil(const std::function<bool()>& done, double seconds = 30) {
        return testutil::StepUntil(world_, 0.02f, std::chrono::milliseconds(2), done, seconds);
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

    // Calls a server function as the signed-in player and returns its result's JSON text.
    std::string Call(const std::string& function, const nlohmann::ordered_json& args = nullptr) {
        bool done = false;
        std::string result;
        platform::FunctionRequest request;
        request.functionName = function;
        request.SetArgs(args);
        backend_->ExecuteFunction(
            request, {},
            [&](const platform::FunctionResult& r) {
                result = r.resultJson;
                done = true;
            },
            [&](const platform::BackendError& e) {
                ADD_FAILURE() << function << ": " << e.Report();
                done = true;
            });
        StepUntil([&] { return done; });
        return result;
    }
    // The player's sats balance on the server.
    int64_t Sats() {
        nlohmann::json a = nlohmann::json::parse(Call("getPoints"), nullptr, false);
        return a.is_object() && a["data"].is_string() ? std::stoll(a["data"].get<std::string>()) : -1;
    }

    // Credits a balance in the server's store, as the operator's admin command does.
    void Credit(const std::string& player, const std::string& currency, int64_t amount) {
        std::string error;
        if (!server_->Credit(player, currency, amount, "test", &error)) {
            ADD_FAILURE() << error;
        }
    }

    // Records a won level-1 run of `player` in the server's store, as a verified replay leaves one.
    void GrantWin(const std::string& player) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir_ / "backend.sqlite").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        const std::string sql =
            "INSERT INTO runs (id, player_id, level, seed, offline, opened_at, state, verified_at) VALUES "
            "('won-" +
            player + "', '" + player + "', 1, 0, 0, 0, 'won', 0)";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // The server's clock, in Unix milliseconds.
    std::atomic<int64_t> nowMs{kStartMs};

  private:
    engine::World& world_;
    testutil::TempDir dir_;
    std::unique_ptr<app::EmbeddedBackend> server_;
    int port_ = 0;
    std::unique_ptr<platform::HttpClient> client_;
    std::unique_ptr<platform::BackendClient> backend_;
};

}  // namespace rewards::test
