/*
 * Checks the event log by writing events to a file in a temporary directory and parsing that file
 * back. The open log is static state of Analytics, so a test opens its own file first and the
 * fixture closes it afterwards. Events go in through LogEvent, and ReadLines turns the file into
 * one JSON value per line, so a test can compare counts and fields.
 */
#include "platform/Analytics.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "engine/Log.h"
#include "tests/platform/TempDir.h"

namespace {

using platform::Analytics;

// The parser throws on text that is not one complete JSON value, so a torn or merged line fails
// the test instead of being skipped. The newline at the end of the file adds no empty entry.
std::vector<nlohmann::json> ReadLines(const std::filesystem::path& file) {
    std::istringstream in(testutil::ReadFile(file));
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

class AnalyticsTest : public testing::Test {
  protected:
    // Runs before the fixture's members are destroyed, so the log is closed while dir_ still
    // exists. Without it an open log would carry over into the next test.
    void TearDown() override { Analytics::Close(); }
    testutil::TempDir dir_;
};

TEST_F(AnalyticsTest, WritesOneObjectPerEventWithParamsAndUtcTime) {
    ASSERT_TRUE(Analytics::Open(dir_ / "analytics.jsonl"));
    Analytics::LogEvent("Playing Level", {{"LevelNo", 1}});
    Analytics::LogEvent("Empty", {});
    auto lines = ReadLines(dir_ / "analytics.jsonl");  // readable before Close: every line is flushed
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "Playing Level");
    EXPECT_EQ(lines[0]["params"], nlohmann::json({{"LevelNo", 1}}));
    EXPECT_TRUE(lines[1]["params"].is_object());
    EXPECT_TRUE(lines[1]["params"].empty());
    // Milliseconds are optional, so 2024-03-04T10:00:00Z and 2024-03-04T10:00:00.123Z both match,
    // but an offset such as +00:00 does not.
    std::regex iso(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3})?Z)");
    EXPECT_TRUE(std::regex_match(lines[0]["time"].get<std::string>(), iso)) << lines[0]["time"];
}

TEST_F(AnalyticsTest, AppendsToWhatIsThereAndDropsEventsWhenClosed) {
    testutil::WriteFile(dir_ / "analytics.jsonl", "{\"event\":\"old\",\"params\":{},\"time\":\"t\"}\n");
    Analytics::LogEvent("before open", {});
    ASSERT_TRUE(Analytics::Open(dir_ / "analytics.jsonl"));
    Analytics::LogEvent("new", {{"a", -3}});
    Analytics::Close();
    Analytics::LogEvent("after close", {});
    auto lines = ReadLines(dir_ / "analytics.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "old");
    EXPECT_EQ(lines[1]["event"], "new");
    EXPECT_EQ(lines[1]["params"]["a"], -3);
}

TEST_F(AnalyticsTest, NamesNeedingEscapesStayValidJson) {
    ASSERT_TRUE(Analytics::Open(dir_ / "analytics.jsonl"));
    // The byte 0xFF cannot occur in UTF-8, so writing it out raw would give a line that the parser
    // rejects. Only the event name is compared afterwards, which leaves open what the bad byte
    // turns into.
    Analytics::LogEvent("quote \" and\nnewline", {{"bad \xff byte", 2}});
    auto lines = ReadLines(dir_ / "analytics.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["event"], "quote \" and\nnewline");
}

TEST_F(AnalyticsTest, LinesFromManyThreadsDoNotInterleave) {
    ASSERT_TRUE(Analytics::Open(dir_ / "analytics.jsonl"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                Analytics::LogEvent("tick", {{"thread", t}, {"i", i}});
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Four threads with 200 events each make 800 lines; a lost event would lower the count.
    EXPECT_EQ(ReadLines(dir_ / "analytics.jsonl").size(), 800u);
}

TEST_F(AnalyticsTest, OpenFailureIsLogged) {
    engine::LogCapture log;
    EXPECT_FALSE(Analytics::Open(dir_ / "missing dir" / "analytics.jsonl"));
    EXPECT_TRUE(log.Contains("Cannot open analytics file"));
}

}  // namespace
