/*
 * Checks the services that reach outside the game: opening addresses, starting programs, the
 * clipboard, network reachability and vibration. Addresses, clipboard and vibration each take a
 * process-wide hook, where a test puts a lambda that works on its own local variables, so the hook
 * must be removed before the test returns. Without a hook the result is seen in stdout, in memory
 * or in the log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.h"
#include "platform/Device.h"
#include "platform/DeviceProcess.h"
#include "platform/Vibrator.h"
#include "tests/platform/TempDir.h"

namespace platform {
namespace {

TEST(UrlTest, OnlyAddressesWithASchemeAreOpened) {
    struct Case {
        std::string url;
        bool ok;
    };
    const Case cases[] = {
        {"https://play.google.com/store/apps/details?id=com.pebblelegion.game", true},
        {"market://details?id=com.pebblelegion.game", true},
        {"http://x", true},
        {"-e /bin/sh", false},
        {"--help", false},
        {"www.example.com", false},
        {"https://a b", false},
        {"https://a\nb", false},
        {"https:", false},
        {"", false},
    };
    std::vector<std::string> opened;
    // Records the address instead of starting a browser. It returns true every time, so the result
    // of OpenUrl depends only on whether the address was accepted.
    SetUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    for (const Case& c : cases) {
        EXPECT_EQ(IsOpenableUrl(c.url), c.ok) << c.url;
        EXPECT_EQ(OpenUrl(c.url), c.ok) << c.url;
    }
    SetUrlOpener(nullptr);
    // Three of the cases are acceptable, so the refused ones never reached the opener.
    EXPECT_EQ(opened.size(), 3u);
}

TEST(UrlTest, WithoutADisplayTheAddressIsPrinted) {
    const char* display = std::getenv("DISPLAY");
    // Copied before unsetenv, which may invalidate the pointer. An unset DISPLAY becomes an empty
    // string, which the end of the test takes as nothing to restore.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(OpenUrl("https://example.org/a?b=c"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Open this address: https://example.org/a?b=c\n");
    if (!saved.empty()) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
}

TEST(ProcessTest, SpawnsWithArgumentsAsTheyAre) {
    testutil::TempDir dir;
    const auto touch = FindExecutable("touch");
    ASSERT_TRUE(touch);
    // If the argument went through a shell, the spaces and the semicolon would split it and no
    // file of this name would appear.
    const std::filesystem::path target = dir / "a file; rm -rf x";
    ASSERT_TRUE(SpawnDetached(*touch, {target.string()}));
    // The child is detached: nothing to wait on but its work. Only a failing test waits 30 s.
    for (int i = 0; i < 3000 && !std::filesystem::exists(target); ++i) {
        usleep(10000);
    }
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_FALSE(FindExecutable("no-such-program-here"));
    // Joined to a search directory such as /usr/bin, this name would lead to a real shell, so a
    // name with a path in it must not be found.
    EXPECT_FALSE(FindExecutable("../bin/sh"));
}

TEST(ClipboardTest, InMemoryUnlessABackendIsPlugged) {
    SetClipboard("REF-123");
    EXPECT_EQ(GetClipboard(), "REF-123");
    std::string window;
    // The prefix marks text that passed through the backend, so reading w:x proves that both the
    // write and the read used it.
    SetClipboardBackend([&] { return window; }, [&](const std::string& t) { window = "w:" + t; });
    SetClipboard("x");
    EXPECT_EQ(GetClipboard(), "w:x");
    SetClipboardBackend(nullptr, nullptr);
    // The text from before the backend is still there, so the write of x did not touch the
    // in-memory copy.
    EXPECT_EQ(GetClipboard(), "REF-123");
}

TEST(ReachabilityTest, FollowsTheSetting) {
    SetNetworkReachable(false);
    EXPECT_FALSE(IsNetworkReachable());
    EXPECT_EQ(GetNetworkReachability(), NetworkReachability::NotReachable);
    // Also leaves the process-wide setting at reachable for the tests that follow.
    SetNetworkReachable(true);
    EXPECT_TRUE(IsNetworkReachable());
    EXPECT_NE(GetNetworkReachability(), NetworkReachability::NotReachable);
}

TEST(VibratorTest, LogsOrGoesToTheBackend) {
    {
        engine::LogCapture log;
        Vibrator::Vibrate(200);
        EXPECT_EQ(log.Count("Vibrate 200 ms"), 1);
    }
    std::vector<VibrationRequest> got;
    Vibrator::SetBackend([&](const VibrationRequest& r) { got.push_back(r); });
    Vibrator::Vibrate(200);
    Vibrator::Vibrate({0, 100, 50, 100}, -1);
    Vibrator::Cancel();
    Vibrator::SetBackend(nullptr);
    // Cancel arrives as a request of its own, next to the single vibration and the pattern.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].milliseconds, 200);
    EXPECT_EQ(got[1].pattern.size(), 4u);
    EXPECT_EQ(got[2].kind, VibrationRequest::Kind::Cancel);
}

}  // namespace
}  // namespace platform
