#pragma once
// A test fixture with the game's scenes registered in a world of seed 42, its own in-memory
// settings, and the log quiet below errors while the game plays.

#include <gtest/gtest.h>

#include <memory>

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
        prefs_ = platform::Prefs::OpenInMemory();
        platform::Prefs::SetCurrent(prefs_.get());
        engine::ResetClassSlots();
        engine::Log::SetStderrLevel(engine::LogLevel::Error);
        RegisterScenes(world);
    }
    void TearDown() override {
        engine::Log::SetStderrLevel(engine::LogLevel::Info);
        engine::ResetClassSlots();
        platform::Prefs::SetCurrent(nullptr);
    }

    engine::World world{42};
    std::unique_ptr<platform::Prefs> prefs_;
};

}  // namespace content::test
