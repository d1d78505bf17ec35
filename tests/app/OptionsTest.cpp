// The command line: each kind of option read into Options, and each bad one refused with a message
// that names it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/Options.h"

namespace app::test {
namespace {

// Splits on whitespace only, with no quoting, so a value containing a space cannot be written in
// these tests.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// Gives an empty optional when the line is refused, with the reason left in error.
std::optional<Options> Parse(const std::string& line, std::string* error) {
    return ParseOptions(Words(line), error);
}

TEST(Options, EachKindOfOptionIsRead) {
    std::string error;
    // The adjacent literals join into one line; the space ending each piece keeps its last word
    // apart from the next option.
    std::optional<Options> o = Parse(
        "--headless --verbose --seconds 2.5 --frames 30 --scene GamePlay --data-dir /tmp/d --seed 7 "
        "--autoplay=noboxes --levels 3 --json --backend https://b.example --record-run /tmp/r.plr "
        "--click Play@4 --click Shop@9 --open-url pebble://x",
        &error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->headless);
    EXPECT_TRUE(o->verbose);
    // 2.5 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(o->seconds, 2.5);
    EXPECT_EQ(o->frames, 30);
    EXPECT_EQ(o->scene, "GamePlay");
    EXPECT_EQ(o->dataDir, std::filesystem::path("/tmp/d"));
    EXPECT_EQ(o->seed, 7u);
    EXPECT_EQ(o->autoplay, "noboxes");
    EXPECT_EQ(o->levels, 3);
    EXPECT_TRUE(o->json);
    EXPECT_EQ(o->backend, "https://b.example");
    EXPECT_EQ(o->recordRun, std::filesystem::path("/tmp/r.plr"));
    // A repeated --click adds to the list instead of replacing the earlier one, and the order is
    // kept: Shop@9 comes second, split at the @ into a button and a frame.
    ASSERT_EQ(o->clicks.size(), 2u);
    EXPECT_EQ(o->clicks[1].button, "Shop");
    EXPECT_EQ(o->clicks[1].frame, 9);
    EXPECT_EQ(o->openUrl, "pebble://x");
    EXPECT_TRUE(o->command.empty());

    // This line is parsed apart from the first because --screenshot cannot go with --headless.
    o = Parse("--window 1920x1080 --screenshot /tmp/s.png --frames 2 --ui-audit -h", &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->windowWidth, 1920);
    EXPECT_EQ(o->windowHeight, 1080);
    EXPECT_EQ(o->screenshot, std::filesystem::path("/tmp/s.png"));
    EXPECT_TRUE(o->uiAudit);
    EXPECT_TRUE(o->help);

    // With no =MODE part, --autoplay means steer.
    o = Parse("--autoplay", &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->autoplay, "steer");
}

TEST(Options, ASubcommandKeepsItsWordsAndOptionsAroundItAreRead) {
    std::string error;
    std::optional<Options> o = Parse("--data-dir /tmp/d prefs set Levels 4 --int --help", &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->command, "prefs");
    // The first bare word becomes the command. An option of the subcommand, such as --int, stays
    // among its words, while --data-dir before it and --help after it are taken out and read as
    // general options.
    EXPECT_EQ(o->commandArgs, (std::vector<std::string>{"set", "Levels", "4", "--int"}));
    EXPECT_EQ(o->dataDir, std::filesystem::path("/tmp/d"));
    EXPECT_TRUE(o->help);
    // What goes only with a run is not asked of a subcommand.
    EXPECT_TRUE(Parse("account --levels 2", &error)) << error;
}

TEST(Options, BadOptionsAreRefusedNamingThem) {
    // Each message is compared in full, so a change of wording must be made here too. A word after
    // an option that needs a value is taken as that value even with a leading dash, as in
    // "--frames -1". A malformed value is reported ahead of a missing companion: "--levels two"
    // complains about the number, "--levels 2" about --autoplay. For --window, 100x100 is below
    // the smallest size and 1280x720x has a stray character at its end.
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"--frames", "--frames needs a value"},
        {"--scene", "--scene needs a value"},
        {"--frames x", "--frames needs a whole number, not \"x\""},
        {"--frames -1", "--frames needs a whole number, not \"-1\""},
        {"--seconds inf", "--seconds needs a number of seconds, not \"inf\""},
        {"--seconds nan", "--seconds needs a number of seconds, not \"nan\""},
        {"--seconds -2", "--seconds needs a number of seconds, not \"-2\""},
        {"--levels two", "--levels needs a number of levels, not \"two\""},
        {"--seed -1", "--seed needs a whole number, not \"-1\""},
        {"--window 100x100", "--window needs WIDTHxHEIGHT (320x240 to 7680x4320), not \"100x100\""},
        {"--window 1280x720x", "--window needs WIDTHxHEIGHT (320x240 to 7680x4320), not \"1280x720x\""},
        {"--backend ftp://x", "--backend needs an http:// or https:// address, not \"ftp://x\""},
        {"--click Button", "--click needs NAME@FRAME, not \"Button\""},
        {"--click @3", "--click needs NAME@FRAME, not \"@3\""},
        {"--click B@-1", "--click needs NAME@FRAME, not \"B@-1\""},
        {"--autoplay=fly", "--autoplay takes steer, idle, chests, noboxes, human or economy, not \"fly\""},
        {"--nonsense", "unknown option \"--nonsense\""},
        {"--levels 2", "--levels goes with --autoplay"},
        {"--json", "--json goes with --autoplay"},
        {"--autoplay --levels 0",
         "--levels needs a number of levels, not \"0\" (0 goes with --autoplay=economy)"},
        {"--headless --screenshot s.png", "--screenshot draws in the window: it cannot go with --headless"},
        {"--headless --record a.gif", "--record draws in the window: it cannot go with --headless"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case keeps one message from passing for the next.
        std::string error;
        EXPECT_FALSE(Parse(c.line, &error)) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
    }
    std::string error;
    // Zero levels, refused above with plain --autoplay, is accepted in economy mode.
    EXPECT_TRUE(Parse("--autoplay=economy --levels 0", &error)) << error;
}

}  // namespace
}  // namespace app::test
