#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include <atomic>
#include <condition_variable>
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
    EXPECT_NE(error.find("refused the address"), std::string::npos) << error;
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

// A sender that connects and then writes one byte at a time, slowly, or nothing at all.
class SlowSender {
  public:
    explicit SlowSender(const std::filesystem::path& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    ~SlowSender() { close(fd_); }
    // False once the listener has closed the connection.
    bool SendByte() { return send(fd_, "a", 1, MSG_NOSIGNAL) == 1; }
    // Waits (bounded) for the listener to close its side: an orderly close, or a reset when the
    // listener closed with bytes of ours still unread.
    bool DroppedWithin(int ms) {
        pollfd p{fd_, POLLIN, 0};
        char c;
        return poll(&p, 1, ms) == 1 && recv(fd_, &c, 1, 0) <= 0;
    }

  private:
    int fd_ = -1;
};

TEST(DeepLinkTest, ATricklingSenderCannotHoldTheSocket) {
    testutil::TempDir dir;
    const auto path = platform::DeepLinkSocketPath(dir.Path());
    Received got;
    platform::DeepLinkListener listener;
    std::string error;
    ASSERT_TRUE(listener.Start(
        path, [&](const std::string& u) { got.Add(u); }, &error))
        << error;

    SlowSender trickler(path);
    std::mutex dripMutex;
    std::condition_variable dripped;
    bool stop = false;
    int sent = 0;
    // A byte every 150 ms, never the end of the address: only the listener's deadline for the
    // whole address, or the room it makes for a newer sender, can end it.
    std::thread drip([&] {
        std::unique_lock lock(dripMutex);
        while (!stop) {
            lock.unlock();
            const bool took = trickler.SendByte();
            lock.lock();
            if (!took) {
                break;
            }
            ++sent;
            dripped.notify_all();
            dripped.wait_for(lock, std::chrono::milliseconds(150), [&] { return stop; });
        }
    });
    {
        // The trickle is under way before the others come.
        std::unique_lock lock(dripMutex);
        dripped.wait(lock, [&] { return sent >= 2; });
    }
    // Meanwhile every slot but one is held by senders that say nothing.
    std::vector<std::unique_ptr<SlowSender>> silent;
    for (std::size_t i = 0; i + 1 < platform::kMaxDeepLinkClients; ++i) {
        silent.push_back(std::make_unique<SlowSender>(path));
    }
    EXPECT_EQ(platform::SendDeepLink(path, "pebble://zbd-callback?code=real", &error),
              platform::SendResult::Delivered)
        << error;
    // One more than the listener serves at once: the oldest makes room, the new one is served.
    SlowSender extra(path);
    EXPECT_EQ(platform::SendDeepLink(path, "pebble://zbd-callback?code=again", &error),
              platform::SendResult::Delivered)
        << error;
    EXPECT_TRUE(trickler.DroppedWithin(30000)) << "the trickling sender is dropped";
    {
        std::lock_guard lock(dripMutex);
        stop = true;
    }
    dripped.notify_all();
    drip.join();
    EXPECT_TRUE(silent.back()->DroppedWithin(30000)) << "a silent sender is dropped at its deadline";
    std::lock_guard lock(got.mutex);
    EXPECT_EQ(got.urls, (std::vector<std::string>{"pebble://zbd-callback?code=real",
                                                  "pebble://zbd-callback?code=again"}));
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
    platform::DeviceEvents events;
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
}

TEST(ShareTest, TheTextGoesToTheClipboard) {
    EXPECT_EQ(platform::ShareText("Hello\n\nhttps://x"), platform::kSharedToClipboard);
    EXPECT_EQ(platform::GetClipboard(), "Hello\n\nhttps://x");
}

}  // namespace
