#pragma once
// A test fixture with a window on a private X server showing a world; the tests skip when there is
// no X server or no window.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/viewer/Viewer.h"
#include "content/OfflineServices.h"
#include "engine/World.h"
#include "platform/Prefs.h"
#include "tests/viewer/XServer.h"

namespace viewer::test {

class WindowFixture : public ::testing::Test {
  protected:
    // A test that reads no pixels at the full size may ask for a smaller window: llvmpipe's drawing
    // costs by the pixel.
    explicit WindowFixture(std::uint32_t seed, int width = 1280, int height = 720)
        : world_(seed), width_(width), height_(height) {}

    // One X server for the whole suite: starting Xvfb costs more than a test.
    static void SetUpTestSuite() {
        server_ = new XServer();
        started_ = server_->Start(&why_);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // A fixture that adds to this checks IsSkipped() first.
    void SetUp() override {
        if (!started_) {
            GTEST_SKIP() << "no X server for window tests: " << why_;
        }
        std::string error;
        ViewerConfig config;
        config.audio = false;
        config.vsync = false;
        config.interactive = false;
        config.width = width_;
        config.height = height_;
        window_ = Viewer::Open(config, &error);
        if (!window_) {
            GTEST_SKIP() << "no window on the X server: " << error;
        }
        window_->Attach(world_);
    }
    void TearDown() override { window_.reset(); }
    // A left-button mouse event at window coordinates (x, y), queued for the next PollEvents.
    static void PushMouse(Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = static_cast<int>(x);
            e.motion.y = static_cast<int>(y);
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = static_cast<int>(x);
            e.button.y = static_cast<int>(y);
        }
        SDL_PushEvent(&e);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            window_->PollEvents();
            world_.Step(1.0f / 60);
            window_->EndFrame();
            window_->Present();
        }
    }

    static inline XServer* server_ = nullptr;
    static inline bool started_ = false;
    static inline std::string why_;
    engine::World world_;
    const int width_, height_;
    content::OfflineServices services_{world_};
    platform::Prefs* prefs_ = &services_.prefs();
    std::unique_ptr<Viewer> window_;
};

}  // namespace viewer::test
