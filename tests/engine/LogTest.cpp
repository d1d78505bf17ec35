/*
 * Checks where Log::Write sends a line for different mixes of quiet mode, log file and stderr
 * level. Each row sets up the logger, catches std::cerr in a string, writes one line and compares
 * both outputs with the row. The settings are shared by the whole process, so TearDown puts them
 * back, also when an assertion ends the test early.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <unistd.h>

#include "engine/Log.h"

namespace engine::test {
namespace {

// Where one line ends up, for each way the logger can be set.
struct Case {
    const char* what;
    bool quiet;
    bool file;
    LogLevel stderrLevel;
    LogLevel level;
    bool onStderr;
};

class LogEcho : public ::testing::TestWithParam<Case> {
  protected:
    void TearDown() override {
        Log::SetFile({});
        Log::SetQuiet(false);
        Log::SetStderrLevel(LogLevel::Info);
    }
};

TEST_P(LogEcho, LineGoesWhereTheSettingsSay) {
    const Case& c = GetParam();
    // The process id keeps test processes running side by side off each other's file. Removing a
    // leftover first stops an old line from satisfying the check.
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / (std::string("log_echo_") + std::to_string(getpid()));
    std::filesystem::remove(file);
    if (c.file) {
        ASSERT_TRUE(Log::SetFile(file));
    }
    Log::SetQuiet(c.quiet);
    Log::SetStderrLevel(c.stderrLevel);
    std::ostringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    Log::Write(c.level, "a line for the test");
    // Must be put back before err goes out of scope, or std::cerr would keep a pointer to a dead
    // buffer.
    std::cerr.rdbuf(old);
    Log::SetFile({});

    EXPECT_EQ(err.str().find("a line for the test") != std::string::npos, c.onStderr) << c.what;
    if (c.file) {
        std::ifstream in(file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("a line for the test"), std::string::npos)
            << c.what << ": the file keeps every line";
    }
    std::filesystem::remove(file);
}

// Quiet mode silences stderr only while a file takes the lines. Without a file the level decides
// again, so at Warning an error shows and an Info line does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogEcho,
    ::testing::Values(
        Case{"loud, with a file", false, true, LogLevel::Info, LogLevel::Info, true},
        Case{"loud, below the level", false, true, LogLevel::Warning, LogLevel::Info, false},
        Case{"quiet, with a file: an error", true, true, LogLevel::Warning, LogLevel::Error, false},
        Case{"quiet, with a file: information", true, true, LogLevel::Info, LogLevel::Info, false},
        Case{"quiet, no file: an error still shows", true, false, LogLevel::Warning, LogLevel::Error, true},
        Case{"quiet, no file: information stays below the level", true, false, LogLevel::Warning,
             LogLevel::Info, false}),
    // Named by what the case says, its words joined by underscores.
    [](const ::testing::TestParamInfo<Case>& p) {
        std::string name;
        for (const char* c = p.param.what; *c != '\0'; ++c) {
            // The cast matters because isalnum is undefined for negative char values. A run of
            // other characters gives one underscore: "quiet, no file" becomes quiet_no_file.
            if (std::isalnum(static_cast<unsigned char>(*c)) != 0) {
                name += *c;
            } else if (!name.empty() && name.back() != '_') {
                name += '_';
            }
        }
        return name;
    });

}  // namespace
}  // namespace engine::test
