/*
 * Checks the device id file and the owner-only data directory, using real files and their modes.
 * An id is made once and then read back; damaged content or a symbolic link makes loading fail
 * with a message and leaves the file as it was. ReplaceDeviceId is the deliberate way to a new
 * identity, and it keeps the old file under another name. EnsurePrivateDir tightens the directory
 * and what it already holds, but fails when one of the game's own files is a link.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "engine/Log.h"
#include "platform/DataDir.h"
#include "platform/DeviceId.h"
#include "tests/platform/TempDir.h"

namespace {

// Keeps only the permission bits, so a regular file's 0100600 gives 0600. stat follows links, so
// for a link this is the mode of its target.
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

TEST(DeviceId, ADamagedFileIsRefusedAndKeptAsItIs) {
    // In order: wrong text, an empty file, too short, the right length with letters that are not
    // hex, and hex that is one character too long. An empty file counts as damaged, not as
    // missing, so no new id is made.
    for (const std::string& damaged :
         std::vector<std::string>{"not an id\n", "", "3f9a", std::string(32, 'z'), std::string(33, 'a')}) {
        testutil::TempDir dir;
        testutil::WriteFile(dir / "device-id", damaged);
        std::string error;
        EXPECT_EQ(platform::LoadOrCreateDeviceId(dir.Path(), &error), std::nullopt) << damaged;
        EXPECT_NE(error.find((dir / "device-id").string()), std::string::npos) << error;
        EXPECT_NE(error.find("--new-device"), std::string::npos) << error;
        EXPECT_EQ(testutil::ReadFile(dir / "device-id"), damaged);
    }
}

TEST(DeviceId, ALinkIsNotFollowed) {
    testutil::TempDir dir;
    const std::string id(32, 'a');
    testutil::WriteFile(dir / "elsewhere", id + "\n");
    ::chmod((dir / "elsewhere").c_str(), 0644);
    std::filesystem::create_symlink(dir / "elsewhere", dir / "device-id");
    std::string error;
    EXPECT_EQ(platform::LoadOrCreateDeviceId(dir.Path(), &error), std::nullopt);
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    // Setting owner-only rights through the link would have turned this 0644 into 0600.
    EXPECT_EQ(Mode(dir / "elsewhere"), 0644u) << "the link's target keeps its mode";
}

TEST(DeviceId, ANewIdentityOnPurposeKeepsTheOldFileAside) {
    testutil::TempDir dir;
    testutil::WriteFile(dir / "device-id", "damaged\n");
    std::filesystem::path aside;
    std::string error;
    std::optional<std::string> id = platform::ReplaceDeviceId(dir.Path(), &aside, &error);
    ASSERT_TRUE(id) << error;
    // Loading returns the same id, so the replacement was written to the file and not just
    // returned.
    EXPECT_EQ(platform::LoadOrCreateDeviceId(dir.Path(), &error), id);
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(aside.parent_path(), dir.Path());
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(aside.filename().string().rfind("device-id.replaced-", 0), 0u) << aside;
    EXPECT_EQ(testutil::ReadFile(aside), "damaged\n");

    // Again at once: the first old file is not overwritten.
    std::filesystem::path second;
    // Two replacements can fall in the same moment, so the name of the file set aside must differ
    // even then.
    ASSERT_TRUE(platform::ReplaceDeviceId(dir.Path(), &second, &error)) << error;
    EXPECT_NE(second, aside);
    EXPECT_EQ(testutil::ReadFile(aside), "damaged\n");
    // This time the file set aside is the one written by the first replacement, which also shows
    // the stored form: the id and a newline.
    EXPECT_EQ(testutil::ReadFile(second), *id + "\n");

    testutil::TempDir fresh;
    ASSERT_TRUE(platform::ReplaceDeviceId(fresh.Path(), &aside, &error)) << error;
    // aside still held the path from the first replacement, so the call must clear it when there
    // was no old file.
    EXPECT_TRUE(aside.empty());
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
    // The temporary stream closes at the end of this statement, so the file exists before its mode
    // is changed below.
    std::ofstream(open / "prefs.sqlite") << "x";
    ::chmod((open / "prefs.sqlite").c_str(), 0644);
    engine::LogCapture log;
    ASSERT_TRUE(platform::EnsurePrivateDir(open, &error)) << error;
    EXPECT_EQ(Mode(open), 0700u);
    EXPECT_EQ(Mode(open / "prefs.sqlite"), 0600u);
    EXPECT_TRUE(log.Contains("owner-only"));
    std::ofstream(open / "later.txt") << "y";
    // The stream asks for mode 0666 and the process umask cuts it down, so clear group and other
    // bits depend on a umask that includes 077.
    EXPECT_EQ(Mode(open / "later.txt") & 077u, 0u) << "files made later are owner-only too";
}

TEST(PrivateDataDir, LinksAreNeitherFollowedNorTightened) {
    testutil::TempDir outside;
    testutil::WriteFile(outside / "target", "x");
    ::chmod((outside / "target").c_str(), 0644);
    for (const char* name : {"device-id", "prefs.sqlite", "backend.sqlite", "pebble.log"}) {
        // A fresh directory for each name, so the refusal can come only from that one link.
        testutil::TempDir dir;
        std::filesystem::create_symlink(outside / "target", dir / name);
        std::string error;
        EXPECT_FALSE(platform::EnsurePrivateDir(dir.Path(), &error)) << name;
        EXPECT_NE(error.find((dir / name).string()), std::string::npos) << error;
        EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    }
    // A link the game does not write through is left alone, and its target keeps its mode.
    testutil::TempDir dir;
    std::filesystem::create_symlink(outside / "target", dir / "notes.txt");
    std::string error;
    EXPECT_TRUE(platform::EnsurePrivateDir(dir.Path(), &error)) << error;
    EXPECT_EQ(Mode(outside / "target"), 0644u);
}

}  // namespace
