/*
 * Checks how the data directory is chosen and created. An explicit override wins, then an absolute
 * XDG_DATA_HOME, then a directory under HOME; an empty or relative XDG value counts as unset. The
 * choice reads process-wide environment variables, so the test changes them through ScopedEnv,
 * which restores them on leaving the scope.
 */
#include "platform/DataDir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "tests/platform/TempDir.h"

namespace {

// Sets or clears an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) {
            // Copied at once, because the setenv or unsetenv below may invalidate the pointer that
            // getenv returned.
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // old_ has no value only when the variable was absent. One that was set but empty is put
        // back as empty.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataDir, ResolvesOverrideThenXdgThenHome) {
    struct Case {
        const char* xdg;
        std::optional<std::filesystem::path> override;
        std::filesystem::path expected;
    };
    ScopedEnv home("HOME", "/home/player");
    for (const Case& c : {Case{"/xdg", std::filesystem::path("/given/dir"), "/given/dir"},
                          Case{"/xdg", std::nullopt, "/xdg/pebble-legion"},
                          Case{nullptr, std::nullopt, "/home/player/.local/share/pebble-legion"},
                          Case{"", std::nullopt, "/home/player/.local/share/pebble-legion"},
                          Case{"relative/xdg", std::nullopt, "/home/player/.local/share/pebble-legion"}}) {
        // Made anew for each case, so the previous case's value is gone before the next one is
        // set.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(platform::ResolveDataDir(c.override), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(DataDir, EnsureDirCreatesParentsAndAcceptsAnExistingDirectory) {
    testutil::TempDir dir;
    std::string error;
    EXPECT_TRUE(platform::EnsureDir(dir / "a/b/c", &error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
    EXPECT_TRUE(platform::EnsureDir(dir / "a/b/c", &error)) << error;
}

TEST(DataDir, EnsureDirRefusesAFileInTheWay) {
    testutil::TempDir dir;
    testutil::WriteFile(dir / "file", "x");
    // The first path is itself a regular file, the second needs that file as its parent directory.
    // Both must fail with the full path in the message.
    for (const char* sub : {"file", "file/below"}) {
        std::string error;
        EXPECT_FALSE(platform::EnsureDir(dir / sub, &error)) << sub;
        EXPECT_NE(error.find((dir / sub).string()), std::string::npos) << error;
    }
    EXPECT_EQ(testutil::ReadFile(dir / "file"), "x");
}

}  // namespace
