#pragma once
// A world with the services the game's components expect to find in it (an in-memory settings
// store among them), and every class-wide slot reset before and after the test.

#include <gtest/gtest.h>

#include <memory>

#include "content/OfflineServices.h"
#include "engine/ClassSlot.h"
#include "engine/World.h"
#include "platform/Prefs.h"

namespace game::test {

class GameFixture : public ::testing::Test {
  protected:
    GameFixture() { engine::ResetClassSlots(); }
    ~GameFixture() override { engine::ResetClassSlots(); }

    platform::Prefs& prefs() { return *prefs_; }
    void Run(float seconds, float dt = 0.02f) {
        for (float t = 0; t < seconds - 1e-5f; t += dt) {
            world.Step(dt);
        }
    }

    engine::World world{7};
    content::OfflineServices services{world};
    platform::Prefs* prefs_ = &services.prefs();
};

}  // namespace game::test
