/*
 * Drives platform::Notifications through a file in a temporary directory and checks what it keeps,
 * delivers and drops. Most tests first play a game start, which renews the channel and schedules
 * reminders, then look at the same object or open a second one on the same file to see what was
 * stored. Delivery is tested with an explicit time through DeliverDue and through a stepped world.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/World.h"
#include "platform/Notifications.h"
#include "tests/platform/TempDir.h"

namespace platform {
namespace {

NotificationChannel DefaultChannel() {
    return {"channel_id", "Default Channel", "Generic notifications", NotificationImportance::High};
}

// What the game does at every start: the channel anew, then reminders 1..n.
void ScheduleAtStart(Notifications& n, std::int64_t now, const std::vector<int>& delaysHours) {
    // Deleting the channel also drops its reminders, so a longer list from an earlier start leaves
    // no stray ids behind. On a first start there is no channel yet, and the call must be
    // harmless.
    n.DeleteChannel("channel_id");
    n.RegisterChannel(DefaultChannel());
    // Ids count from 1 while the text counts from 0. Delays become seconds: with now 1000, a delay
    // of 24 hours fires at 1000 + 86400 = 87400.
    for (std::size_t i = 0; i < delaysHours.size(); ++i) {
        n.Schedule({static_cast<int>(i) + 1, "channel_id", "Pebble Legion", "Come back " + std::to_string(i),
                    now + delaysHours[i] * 3600});
    }
}

class NotificationsTest : public ::testing::Test {
  protected:
    testutil::TempDir dir;
    std::filesystem::path file = Notifications::FileIn(dir.Path());
};

TEST_F(NotificationsTest, ScheduledRemindersAreKeptInTheDataDirectory) {
    {
        Notifications n(file);
        ScheduleAtStart(n, 1000, {24, 48});
    }
    Notifications again(file);
    ASSERT_EQ(again.channels().size(), 1u);
    EXPECT_EQ(again.channels()[0].name, "Default Channel");
    EXPECT_EQ(again.channels()[0].importance, NotificationImportance::High);
    const auto pending = again.pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].id, 1);
    EXPECT_EQ(pending[0].fireTime, 1000 + 24 * 3600);
    EXPECT_EQ(pending[1].id, 2);
    EXPECT_EQ(pending[1].fireTime, 1000 + 48 * 3600);
    EXPECT_EQ(pending[1].title, "Pebble Legion");
}

TEST_F(NotificationsTest, ARestartReplacesRatherThanMultiplies) {
    // Each round opens the file again as a new start would; three rounds of two reminders must
    // leave two, not six.
    for (std::int64_t start : {1000, 5000, 9000}) {
        Notifications n(file);
        ScheduleAtStart(n, start, {24, 48});
    }
    Notifications last(file);
    const auto pending = last.pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].fireTime, 9000 + 24 * 3600);  // moved to the latest start
    EXPECT_EQ(pending[1].fireTime, 9000 + 48 * 3600);
}

TEST_F(NotificationsTest, UnknownChannelIsRefused) {
    Notifications n(file);
    EXPECT_FALSE(n.Schedule({1, "nope", "t", "x", 0}));
    EXPECT_TRUE(n.pending().empty());
}

TEST_F(NotificationsTest, DueRemindersAreDeliveredOnceAndDropped) {
    Notifications n(file);
    ScheduleAtStart(n, 0, {1, 2, 3});
    std::vector<int> delivered;
    n.SetDeliverer([&](const ScheduledNotification& s, const NotificationChannel* c) {
        // ASSERT_NE leaves only this lambda when it fails, so the id is then missing from
        // delivered as well.
        ASSERT_NE(c, nullptr);
        delivered.push_back(s.id);
    });
    // The reminders fire at 3600, 7200 and 10800. At 7200 the first two are due, the second
    // exactly on time, and asking again at the same time delivers nothing.
    EXPECT_EQ(n.DeliverDue(2 * 3600), 2);
    EXPECT_EQ(n.DeliverDue(2 * 3600), 0);
    EXPECT_EQ(delivered, (std::vector<int>{1, 2}));
    // A second object reads the file while n is still alive, so the delivered reminders must
    // already be gone from disk.
    EXPECT_EQ(Notifications(file).pending().size(), 1u);
}

TEST_F(NotificationsTest, AttachedToAWorldItDeliversWhatIsDue) {
    engine::World world;
    Notifications n(file);
    // The fire time lies ten seconds in the past, so a single step is enough and the test need not
    // wait.
    ScheduleAtStart(n, UnixNow() - 10, {0});
    int delivered = 0;
    n.SetDeliverer([&](const ScheduledNotification&, const NotificationChannel*) { ++delivered; });
    n.AttachTo(world);
    world.Step(0.1f);
    EXPECT_EQ(delivered, 1);
}

TEST_F(NotificationsTest, ADamagedFileIsMovedAsideAndStartsEmpty) {
    // The outer brace is never closed and the name is a number. The file must be written before
    // the constructor runs, because the constructor is what moves it aside.
    testutil::WriteFile(file, "{\"channels\": [{\"name\": 3}]");
    Notifications n(file);
    EXPECT_TRUE(n.channels().empty());
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".bad"));
    ScheduleAtStart(n, 0, {1});
    EXPECT_EQ(Notifications(file).pending().size(), 1u);
}

TEST_F(NotificationsTest, DeletingTheChannelDropsItsReminders) {
    Notifications n(file);
    ScheduleAtStart(n, 0, {1, 2});
    n.DeleteChannel("channel_id");
    EXPECT_TRUE(n.channels().empty());
    EXPECT_TRUE(n.pending().empty());
}

}  // namespace
}  // namespace platform
