#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "TempDir.h"
#include "engine/World.h"
#include "platform/DeepLinkSocket.h"
#include "platform/Device.h"
#include "platform/DeviceEvents.h"
#include "platform/Share.h"

namespace {

struct Received {
    std::mutex mutex;
    std::vector<std::string> urls;
    void Add(const std::string& u) {
        std::lock_guard lock(mutex);
        urls.push_back(u);
    }
};

TEST(DeepLinkTest, AnAddressReachesTheListenerThroughAnOwnerOnlySocket) {
    testutil::TempDir dir;
    const auto path = platform::DeepLinkSocketPath(dir.Path());
    std::string error;
    EXPECT_EQ(platform::SendDeepLink(path, "pebble://zbd-callback?code=a", &error),
              platform::SendResult::NoGame);

    Received got;
    platform::DeepLinkListener listener;
    ASSERT_TRUE(listener.Start(
        path, [&](const std::string& u) { got.Add(u); }, &error))
        << error;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(platform::SendDeepLink(path, "pebble://zbd-callback?code=a&state=b", &error),
              platform::SendResult::Delivered);
    EXPECT_EQ(platform::SendDeepLink(path, "not a link", &error), platform::SendResult::Refused);
    EXPECT_EQ(
        platform::SendDeepLink(path, "app://x/" + std::string(platform::kMaxDeepLinkBytes, 'a'), &error),
        platform::SendResult::Refused);

    // A second game does not take over the socket of a running one.
    platform::DeepLinkListener second;
    EXPECT_FALSE(second.Start(
        path, [](const std::string&) {}, &error));
    EXPECT_NE(error.find("another game"), std::string::npos);

    listener.Stop();
    EXPECT_FALSE(std::filesystem::exists(path));
    std::lock_guard lock(got.mutex);
    EXPECT_EQ(got.urls, std::vector<std::string>{"pebble://zbd-callback?code=a&state=b"});
}

TEST(DeepLinkTest, AStaleSocketIsReplacedAndOtherFilesAreLeftAlone) {
    testutil::TempDir dir;
    const auto path = platform::DeepLinkSocketPath(dir.Path());
    std::string error;
    {
        // A listener whose file outlives it, as after a crash.
        platform::DeepLinkListener gone;
        ASSERT_TRUE(gone.Start(
            path, [](const std::string&) {}, &error));
        std::filesystem::create_hard_link(path, dir / "kept.sock");
    }
    std::filesystem::rename(dir / "kept.sock", path);
    platform::DeepLinkListener listener;
    EXPECT_TRUE(listener.Start(
        path, [](const std::string&) {}, &error))
        << error;
    listener.Stop();

    testutil::WriteFile(path, "data");
    EXPECT_FALSE(listener.Start(
        path, [](const std::string&) {}, &error));
    EXPECT_EQ(testutil::ReadFile(path), "data");
}

TEST(DeviceEventsTest, EventsArriveInTheNextFrameAndWaitForAWorld) {
    platform::DeviceEvents& events = platform::DeviceEvents::Current();
    events.Reset();
    std::vector<std::string> seen;
    events.deepLinkActivated.Add([&](const std::string& u) { seen.push_back(u); });
    events.focusChanged.Add([&](bool f) { seen.push_back(f ? "focus" : "blur"); });

    events.DeliverDeepLink("pebble://early");  // before any world: kept
    engine::World world;
    events.AttachTo(&world);
    events.DeliverFocus(false);
    EXPECT_TRUE(seen.empty());  // never from inside the call
    world.Step(0.02f);
    EXPECT_EQ(seen, (std::vector<std::string>{"pebble://early", "blur"}));
    events.AttachTo(nullptr);
    events.Reset();
}

TEST(ShareTest, TheTextGoesToTheClipboard) {
    EXPECT_EQ(platform::ShareText("Hello\n\nhttps://x"), platform::kSharedToClipboard);
    EXPECT_EQ(platform::GetClipboard(), "Hello\n\nhttps://x");
}

}  // namespace
