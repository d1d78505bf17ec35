#pragma once
// A test fixture with the game's scenes registered in a world of seed 42, its own in-memory
// services (in-memory settings among them), and the log quiet below errors while the game plays.

#include <gtest/gtest.h>

#include <memory>

#include "content/OfflineServices.h"
#include "content/Scenes.h"
#include "engine/ClassSlot.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Prefs.h"

namespace content::test {

// Base is ::testing::Test or a ::testing::TestWithParam.
template <class Base = ::testing::Test>
class SceneFixture : public Base {
  protected:
    void SetUp() override {
        engine::ResetClassSlots();
        engine::Log::SetStderrLevel(engine::LogLevel::Error);
        RegisterScenes(world);
    }
    void TearDown() override {
        engine::Log::SetStderrLevel(engine::LogLevel::Info);
        engine::ResetClassSlots();
    }

    engine::World world{42};
    OfflineServices services{world};
    platform::Prefs* prefs_ = &services.prefs();
};

}  // namespace content::test
