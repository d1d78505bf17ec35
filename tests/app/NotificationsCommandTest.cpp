/*
 * Runs the notifications command in-process against a temporary directory, first with nothing
 * scheduled and then after a channel and two reminders have been stored, and checks its exit code
 * and both output streams.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/NotificationsCommand.h"
#include "platform/Notifications.h"
#include "tests/platform/TempDir.h"

namespace platform {
namespace {

TEST(NotificationsCommandTest, ListsChannelsAndReminders) {
    testutil::TempDir dir;
    std::ostringstream out, err;
    EXPECT_EQ(app::RunNotificationsCommand({}, dir.Path(), out, err), 0);
    EXPECT_NE(out.str().find("No reminders scheduled."), std::string::npos);
    {
        // The inner block ends this object before the command runs, so the listing has to come
        // from what was saved in the directory.
        Notifications n(Notifications::FileIn(dir.Path()));
        n.RegisterChannel(
            {"channel_id", "Default Channel", "Generic notifications", NotificationImportance::High});
        n.Schedule({1, "channel_id", "Test", "Play again", 0});
        n.Schedule({2, "channel_id", "Test", "Your chests wait", 3600});
    }
    // Emptying the stream keeps the first run's output out of the text checked below.
    out.str("");
    EXPECT_EQ(app::RunNotificationsCommand({"list"}, dir.Path(), out, err), 0);
    const std::string text = out.str();
    EXPECT_NE(text.find("Channel channel_id \"Default Channel\" (Generic notifications), importance High"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("#1 "), std::string::npos);
    EXPECT_NE(text.find("\"Test\" Your chests wait"), std::string::npos);
    EXPECT_LT(text.find("#1 "), text.find("#2 "));
    // An unknown word gives exit code 2 and is named on the error stream.
    EXPECT_EQ(app::RunNotificationsCommand({"bogus"}, dir.Path(), out, err), 2);
    EXPECT_NE(err.str().find("bogus"), std::string::npos);
}

}  // namespace
}  // namespace platform
