#pragma once
// A world with an in-memory settings store, as the game's components expect to find them, and every
// class-wide slot reset before and after the test.

#include <gtest/gtest.h>

#include <memory>

#include "engine/ClassSlot.h"
#include "engine/World.h"
#include "platform/Prefs.h"

namespace game::test {

class GameFixture : public ::testing::Test {
  protected:
    GameFixture() : prefs_(platform::Prefs::OpenInMemory()) {
        platform::Prefs::SetCurrent(prefs_.get());
        engine::ResetClassSlots();
    }
    ~GameFixture() override {
        engine::ResetClassSlots();
        platform::Prefs::SetCurrent(nullptr);
    }

    platform::Prefs& prefs() { return *prefs_; }
    void Run(float seconds, float dt = 0.02f) {
        for (float t = 0; t < seconds - 1e-5f; t += dt) {
            world.Step(dt);
        }
    }

    std::unique_ptr<platform::Prefs> prefs_;
    engine::World world{7};
};

}  // namespace game::test
