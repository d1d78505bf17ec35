#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "engine/Log.h"
#include "platform/DataDir.h"
#include "platform/DeviceId.h"
#include "tests/platform/TempDir.h"

namespace {

unsigned Mode(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(DeviceId, IsMadeOnceAndKeptOwnerOnly) {
    testutil::TempDir dir;
    std::string error;
    std::optional<std::string> first = platform::LoadOrCreateDeviceId(dir.Path(), &error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->size(), 32u);
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(Mode(dir / "device-id"), 0600u);
    EXPECT_EQ(platform::LoadOrCreateDeviceId(dir.Path(), &error), first);
    EXPECT_NE(platform::NewDeviceId(), platform::NewDeviceId());
}

TEST(DeviceId, ADamagedFileIsReplacedWithAWarning) {
    testutil::TempDir dir;
    std::ofstream(dir / "device-id") << "not an id\n";
    engine::LogCapture log;
    std::string error;
    std::optional<std::string> id = platform::LoadOrCreateDeviceId(dir.Path(), &error);
    ASSERT_TRUE(id) << error;
    EXPECT_EQ(id->size(), 32u);
    EXPECT_TRUE(log.Contains("damaged"));
    EXPECT_FALSE(log.Contains(*id)) << "the identifier is a credential";
}

TEST(PrivateDataDir, IsMadeOwnerOnlyAndAnOpenOneIsTightened) {
    testutil::TempDir dir;
    const std::filesystem::path fresh = dir / "fresh";
    std::string error;
    ASSERT_TRUE(platform::EnsurePrivateDir(fresh, &error)) << error;
    EXPECT_EQ(Mode(fresh), 0700u);

    const std::filesystem::path open = dir / "open";
    std::filesystem::create_directories(open);
    ::chmod(open.c_str(), 0755);
    std::ofstream(open / "prefs.sqlite") << "x";
    ::chmod((open / "prefs.sqlite").c_str(), 0644);
    engine::LogCapture log;
    ASSERT_TRUE(platform::EnsurePrivateDir(open, &error)) << error;
    EXPECT_EQ(Mode(open), 0700u);
    EXPECT_EQ(Mode(open / "prefs.sqlite"), 0600u);
    EXPECT_TRUE(log.Contains("owner-only"));
    std::ofstream(open / "later.txt") << "y";
    EXPECT_EQ(Mode(open / "later.txt") & 077u, 0u) << "files made later are owner-only too";
}

}  // namespace
