/*
 * Checks that a world looks services up by type and hands back the provider's own object, not a
 * copy. Find answers null for a type that nobody provides, while Get on such a type ends the
 * process with a failed assertion.
 */
#include <gtest/gtest.h>

#include "engine/World.h"

namespace engine {
namespace {

struct Store {
    int value = 0;
};
struct Clock {};

TEST(ServicesTest, AWorldReachesWhatIsProvidedUntilItIsWithdrawn) {
    World world;
    EXPECT_EQ(world.services().Find<Store>(), nullptr) << "a fresh world has no services";
    Store store;
    world.services().Provide(store);
    world.services().Get<Store>().value = 4;
    EXPECT_EQ(store.value, 4);
    EXPECT_EQ(world.services().Find<Clock>(), nullptr);

    // A later provider replaces the first; withdrawing the first then leaves the later one.
    Store later;
    world.services().Provide(later);
    world.services().Withdraw(store);
    EXPECT_EQ(world.services().Find<Store>(), &later);
    world.services().Withdraw(later);
    EXPECT_EQ(world.services().Find<Store>(), nullptr);

    World other;
    // Providing store to another world must not bring it back in the first one, where both stores
    // were withdrawn above.
    other.services().Provide(store);
    EXPECT_EQ(world.services().Find<Store>(), nullptr) << "each world has its own";
}

TEST(ServicesDeathTest, GettingAServiceTheRunLacksStops) {
    World world;
    EXPECT_DEATH(world.services().Get<Clock>(), "assertion failed");
}

}  // namespace
}  // namespace engine
