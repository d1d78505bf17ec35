/*
 * Checks the byte form of a run log: a log survives encoding and decoding unchanged, and bytes
 * that break a rule are refused with a set message. Both tests start from SampleLog. The second
 * alters its good encoding at fixed offsets, so its cases depend on the order of the header fields
 * and on the last four bytes of a record.
 */
#include <gtest/gtest.h>

#include "content/RunLog.h"

namespace {

content::RunLog SampleLog() {
    content::RunLog log;
    log.level = 7;
    log.seed = 123456789;
    log.runId = "run-abc";
    log.clock = {12.5, 13.25, 0.0125};
    // i / 50 - 3 runs from -3 to 2, which gives six stretches of 50 equal frames. With the two
    // frames added below, 302 frames fall into 8 stretches.
    for (int i = 0; i < 300; ++i) {
        log.frames.push_back({20, static_cast<int8_t>(i / 50 - 3), -127, 0});
    }
    log.frames.push_back({16, 0, 0, content::RunFrame::Held});
    log.frames.push_back({250, 127, 0, content::RunFrame::Paused});
    return log;
}

TEST(RunLogTest, RoundTripKeepsEveryFrameAndTheClockToTheBit) {
    const content::RunLog log = SampleLog();
    const std::string bytes = content::EncodeRunLog(log);
    // Runs of equal frames are one record each: far below a byte per frame.
    EXPECT_LT(bytes.size(), 100u);
    std::string error;
    const std::optional<content::RunLog> back = content::DecodeRunLog(bytes, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->level, 7);
    EXPECT_EQ(back->seed, 123456789u);
    EXPECT_EQ(back->runId, "run-abc");
    EXPECT_EQ(back->clock.time, 12.5);
    EXPECT_EQ(back->clock.accumulated, 0.0125);
    EXPECT_EQ(back->frames, log.frames);
    // The paused 250 ms frame adds no game time: 300 frames of 20 ms and one of 16 ms make 6.016
    // s.
    EXPECT_NEAR(back->GameSeconds(), 300 * 0.02 + 0.016, 1e-5);
}

TEST(RunLogTest, RefusesWhatIsNotAWholeWellFormedLog) {
    const std::string good = content::EncodeRunLog(SampleLog());
    const std::size_t header = 4 + 4 + 4 + 1 + 7 + 24;  // magic, level, seed, id, clock
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    std::string badFlags = good;
    badFlags[good.size() - 1] = 0x40;  // the last record's flags
    std::string badLevel = good;
    // Level 7 has a single non-zero byte, the first one after the magic, so clearing it makes the
    // level 0.
    badLevel[4] = 0;
    std::string longFrame = good;
    // Fourth byte from the end is the last record's frame time. It was 250, which still decodes,
    // so 251 is one past the limit.
    longFrame[good.size() - 4] = static_cast<char>(251);
    // The encoder writes this log without complaint; the length is refused on decoding.
    content::RunLog tooLong = SampleLog();
    tooLong.frames.assign(30001, {20, 0, 0, 0});  // 600.02 s
    const Case cases[] = {
        {"empty", "", "not a run log"},
        {"other magic", "PLR2" + good.substr(4), "not a run log"},
        {"cut in the header", good.substr(0, header - 3), "the run log is cut short"},
        {"cut in the frames", good.substr(0, good.size() - 2), "the run log is cut short"},
        {"bytes after the end", good + "x", "the run log has bytes after its last frame"},
        {"unknown flag", badFlags, "a frame is out of range"},
        {"level 0", badLevel, "the level is out of range"},
        {"frame over 250 ms", longFrame, "a frame is out of range"},
        {"longer than a level", content::EncodeRunLog(tooLong), "the run is longer than a level may last"},
        {"too large", std::string(content::kMaxRunLogBytes + 1, 'P'), "the run log is too large"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a message left by an earlier one can't satisfy the check.
        std::string error;
        EXPECT_FALSE(content::DecodeRunLog(c.bytes, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

}  // namespace
