#pragma once
// A world with the main menu, talking HTTP to a real backend started in-process on loopback for
// each test (its own SQLite file), frame by frame. Every request that goes out is recorded.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "app/EmbeddedBackend.h"
#include "content/OfflineServices.h"
#include "content/Scenes.h"
#include "engine/ClassSlot.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "online/LeaderboardManager.h"
#include "online/MyLeaderboardManager.h"
#include "online/PlayfabGameController.h"
#include "online/fetchBalance.h"
#include "platform/BackendClient.h"
#include "platform/DeviceId.h"
#include "platform/HttpClient.h"
#include "platform/Prefs.h"
#include "tests/platform/StepUntil.h"

namespace online::test {

constexpr float kDt = 0.02f;

// One server function as it reached the wire.
struct SentCall {
    std::string name;
    std::string args;  // the argument object as sent ("null" for none)
    bool recordEvent = false;
    double gameTime = 0;  // when it was sent
};

class OnlineFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("pebble-online-" + platform::NewDeviceId().substr(0, 12));
        std::filesystem::create_directories(dir_);
        engine::Log::SetStderrLevel(engine::LogLevel::Error);
        engine::ResetClassSlots();
        StartServer({});
        platform::SetDeviceUniqueIdentifier(platform::NewDeviceId());
        content::RegisterScenes(world);
    }
    void TearDown() override {
        Disconnect();
        http_.reset();
        server_.reset();
        engine::ResetClassSlots();
        engine::Log::SetStderrLevel(engine::LogLevel::Info);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void StartServer(std::function<int64_t()> nowMs) {
        Disconnect();
        server_.reset();
        app::EmbeddedBackend::Config config;
        config.dbFile = dir_ / "backend.sqlite";
        config.nowMs = std::move(nowMs);
        config.quiet = true;
        // No test here sends a run: the run the game opens ahead for the next level is never sent,
        // so every level credit and high score would wait out the grace for its log.
        config.sendGraceMs = 0;
        std::string error;
        server_ = app::EmbeddedBackend::Start(config, &error);
        ASSERT_TRUE(server_) << error;
        Connect(server_->address());
    }

    void Connect(const std::string& address) {
        Disconnect();
        http_ = std::make_unique<platform::HttpClient>(world);
        http_->SetObserver([this](const platform::HttpRequest& r) { Record(r); });
        client_ = std::make_unique<platform::BackendClient>(*http_, address);
        world.services().Provide(*http_);
        world.services().Provide(*client_);
    }
    // The world has no backend until the next Connect.
    void Disconnect() {
        if (client_) {
            world.services().Withdraw(*client_);
            world.services().Withdraw(*http_);
        }
        client_.reset();
        http_.reset();
    }

    void Record(const platform::HttpRequest& r) {
        sent_.push_back(r);
        const std::string marker = "/v1/functions/";
        auto at = r.url.find(marker);
        if (at == std::string::npos) {
            return;
        }
        nlohmann::ordered_json body = nlohmann::ordered_json::parse(r.body, nullptr, false);
        SentCall call;
        call.name = r.url.substr(at + marker.size());
        call.args = body.is_object() ? body["args"].dump() : "?";
        call.recordEvent = body.is_object() && body["record_event"] == true;
        call.gameTime = world.time().time;
        calls_.push_back(call);
    }

    // Steps frames until `done` holds, for at most `seconds` of real time.
    bool StepUntil(const std::function<bool()>& done, double seconds = 30) {
        return testutil::StepUntil(world, kDt, std::chrono::microseconds(300), done, seconds);
    }
    // Steps until no request has been in flight for a few frames (bounded as StepUntil is).
    bool Settle(double seconds = 30) {
        int quiet = 0;
        return StepUntil(
            [&] {
                quiet = http_->InFlight() == 0 ? quiet + 1 : 0;
                return quiet >= 3;
            },
            seconds);
    }
    // Game time passes without waiting on the network (answers still arrive between frames).
    void StepSeconds(double seconds) {
        const double until = world.time().time + seconds;
        while (world.time().time < until) {
            world.Step(kDt);
        }
    }
    // Game time passes with every request answered before the next frame, as on a network faster
    // than a frame: what the game sends in that time comes in the same order on a loaded machine.
    // The real-time bound is StepUntil's, only for a test that fails.
    bool StepSecondsAnswered(double seconds, double realSeconds = 30) {
        const double until = world.time().time + seconds;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (world.time().time < until) {
            while (http_->OnTheNetwork() > 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            world.Step(kDt);
        }
        return true;
    }

    // Records `level` as won by `playerId` in a verified run, straight in the built-in backend's store:
    // what a replayed win leaves, for tests about what follows from one (scores, level credits).
    void GrantWin(const std::string& playerId, int64_t level) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir_ / "backend.sqlite").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        const std::string sql =
            "INSERT INTO runs (id, player_id, level, seed, offline, opened_at, state, "
            "verified_at) VALUES ('" +
            platform::NewDeviceId() + "', '" + playerId + "', " + std::to_string(level) +
            ", 0, 0, 0, 'won', 0)";
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // The main menu loaded and its sign-in (and every follow-up) answered.
    PlayfabGameController& SignedIn() {
        EXPECT_TRUE(world.LoadSceneNow("MainMenu"));
        PlayfabGameController* c = PlayfabGameController::Instance.get();
        EXPECT_NE(c, nullptr);
        EXPECT_TRUE(StepUntil([&] { return c->signedIn(); })) << "no sign-in";
        EXPECT_TRUE(Settle());
        // Past the second "createUser" of the sign-in, whose answers would overwrite the balances.
        StepSeconds(3.1);
        EXPECT_TRUE(Settle());
        return *c;
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const SentCall& c : calls_) {
            out.push_back(c.name);
        }
        return out;
    }
    const SentCall* Last(const std::string& name) const {
        for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
            if (it->name == name) {
                return &*it;
            }
        }
        return nullptr;
    }

    engine::World world{7};
    content::OfflineServices services{world};
    std::filesystem::path dir_;
    std::unique_ptr<app::EmbeddedBackend> server_;
    std::unique_ptr<platform::HttpClient> http_;
    std::unique_ptr<platform::BackendClient> client_;
    std::vector<platform::HttpRequest> sent_;
    std::vector<SentCall> calls_;
};

}  // namespace online::test
