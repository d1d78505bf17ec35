/*
 * Checks that one ResetClassSlots() call puts statics registered with PEBBLE_CLASS_SLOT back to
 * their declared initial values, whether the static is a reference, an integer, a vector or an
 * event.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/ClassSlot.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "engine/World.h"

namespace engine {
namespace {

struct Holder : Component {
    static inline Ref<Holder> instance;
    PEBBLE_CLASS_SLOT(instance);
    static inline int level = 3;
    PEBBLE_CLASS_SLOT(level);
    static inline std::vector<bool> owned;
    PEBBLE_CLASS_SLOT(owned);
    static inline Event<> changed;
    PEBBLE_CLASS_SLOT(changed);
};

TEST(ClassSlot, OneCallPutsEverySlotBackToItsInitialiser) {
    World world;
    // Each slot is moved off its initial value first, otherwise the checks after the reset would
    // prove nothing.
    Holder::instance = world.CreateObject("holder")->AddComponent<Holder>();
    Holder::level = 9;
    Holder::owned = {true, false};
    Holder::changed.Add([] {});

    ResetClassSlots();

    EXPECT_FALSE(Holder::instance);
    EXPECT_EQ(Holder::level, 3);
    EXPECT_TRUE(Holder::owned.empty());
    EXPECT_FALSE(Holder::changed.HasSubscribers());
}

}  // namespace
}  // namespace engine
