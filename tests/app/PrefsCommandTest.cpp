/*
 * Drives the prefs command in-process through the fixture's Run, which returns the exit code and
 * the text of both streams. The cases settle what the codes mean: 0 for success, 1 when a key is
 * absent or the settings file cannot be used, and 2 when the command line itself is wrong. Several
 * tests also look at the disk, because reading and refused writes must not create a settings file.
 */
#include "app/PrefsCommand.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/Prefs.h"
#include "tests/platform/TempDir.h"

namespace {

struct Result {
    int code;
    std::string out;
    std::string err;
};

class PrefsCommand : public testing::Test {
  protected:
    // The fixture keeps nothing between calls, so a later Run sees an earlier set through the
    // files under dataDir_.
    Result Run(const std::vector<std::string>& args) {
        std::ostringstream out, err;
        int code = RunPrefsCommand(args, dataDir_, out, err);
        return {code, out.str(), err.str()};
    }
    testutil::TempDir dir_;
    // This folder is named but not created, which lets a test tell whether a command made it. It
    // must stay declared after dir_, since members are initialised in that order.
    std::filesystem::path dataDir_ = dir_ / "data";
};

TEST_F(PrefsCommand, SetThenGetAndListEachKind) {
    struct Case {
        std::vector<std::string> set;
        const char* key;
        const char* printed;
    };
    // The printed form can differ from the typed one: 1.25e-7 comes back as 1.25e-07, while 0.1
    // stays 0.1 without the extra digits of its nearest float. -2147483648 is the smallest 32-bit
    // integer, and an empty text is a valid value.
    for (const Case& c :
         {Case{{"set", "Levels", "12", "--int"}, "Levels", "12"},
          Case{{"set", "neg", "-2147483648", "--int"}, "neg", "-2147483648"},
          Case{{"set", "plumo", "0.1", "--float"}, "plumo", "0.1"},
          Case{{"set", "BTC", "3", "--float"}, "BTC", "3"},
          Case{{"set", "PMO", "1.25e-7", "--float"}, "PMO", "1.25e-07"},
          Case{{"set", "DisplayName", "Pebble Player", "--text"}, "DisplayName", "Pebble Player"},
          Case{{"set", "IsRated", "", "--text"}, "IsRated", ""}}) {
        Result set = Run(c.set);
        EXPECT_EQ(set.code, 0) << c.key << ": " << set.err;
        Result get = Run({"get", c.key});
        EXPECT_EQ(get.code, 0) << c.key << ": " << get.err;
        EXPECT_EQ(get.out, std::string(c.printed) + "\n") << c.key;
    }
    Result list = Run({"list"});
    EXPECT_EQ(list.code, 0);
    // Keys come out in byte order, not in the order they were set, so capitals precede small
    // letters and neg follows PMO. An empty text still leaves the space after its kind.
    EXPECT_EQ(list.out,
              "BTC float 3\n"
              "DisplayName text Pebble Player\n"
              "IsRated text \n"
              "Levels int 12\n"
              "PMO float 1.25e-07\n"
              "neg int -2147483648\n"
              "plumo float 0.1\n");
}

TEST_F(PrefsCommand, WritesTheStoreTheGameReads) {
    ASSERT_EQ(Run({"set", "totalCoins", "250", "--int"}).code, 0);
    std::string error;
    // Opening the file through Prefs itself shows that the command and the game agree on file name
    // and format.
    auto prefs = platform::Prefs::Open(dataDir_ / "prefs.sqlite", &error);
    ASSERT_NE(prefs, nullptr) << error;
    EXPECT_EQ(prefs->GetInt("totalCoins"), 250);
}

TEST_F(PrefsCommand, RefusesValuesThatDoNotFitTheKind) {
    // The first two integers lie one step outside the 32-bit range, and 1e39 exceeds the largest
    // float, about 3.4e38. Trailing characters are refused, not cut off, and nan and inf are
    // refused although a float can hold them.
    for (const auto& args : std::vector<std::vector<std::string>>{{"set", "k", "2147483648", "--int"},
                                                                  {"set", "k", "-2147483649", "--int"},
                                                                  {"set", "k", "12abc", "--int"},
                                                                  {"set", "k", "1.5", "--int"},
                                                                  {"set", "k", "", "--int"},
                                                                  {"set", "k", "abc", "--float"},
                                                                  {"set", "k", "1e39", "--float"},
                                                                  {"set", "k", "nan", "--float"},
                                                                  {"set", "k", "inf", "--float"}}) {
        Result r = Run(args);
        EXPECT_EQ(r.code, 2) << args[2];
        EXPECT_NE(r.err.find(args[2]), std::string::npos) << r.err;
    }
    // The values are checked before anything is stored, so nine refusals leave no file behind.
    EXPECT_FALSE(std::filesystem::exists(dataDir_ / "prefs.sqlite"));
}

TEST_F(PrefsCommand, UsageErrorsPrintUsageAndExitTwo) {
    // Covers too few words, too many, an unknown subcommand, and a set whose kind is absent or
    // unknown.
    for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                  {"frobnicate"},
                                                                  {"list", "extra"},
                                                                  {"get"},
                                                                  {"get", "a", "b"},
                                                                  {"delete"},
                                                                  {"set", "k", "1"},
                                                                  {"set", "k", "1", "--bool"},
                                                                  {"set", "k", "1", "--int", "extra"}}) {
        Result r = Run(args);
        EXPECT_EQ(r.code, 2) << testing::PrintToString(args);
        EXPECT_NE(r.err.find("usage: pebble prefs"), std::string::npos) << r.err;
    }
}

TEST_F(PrefsCommand, AbsentKeysAndDelete) {
    Result missing = Run({"get", "Levels"});
    EXPECT_EQ(missing.code, 1);
    // The complaint goes to the error stream, so a script reading the output gets nothing for an
    // absent key.
    EXPECT_TRUE(missing.out.empty());
    EXPECT_NE(missing.err.find("Levels"), std::string::npos);
    // Reading does not create a settings file.
    EXPECT_EQ(Run({"list"}).out, "");
    EXPECT_FALSE(std::filesystem::exists(dataDir_));

    ASSERT_EQ(Run({"set", "Levels", "3", "--int"}).code, 0);
    EXPECT_EQ(Run({"delete", "Levels"}).code, 0);
    EXPECT_EQ(Run({"get", "Levels"}).code, 1);
    // Deleting a key that is already gone reports 1, the same code as getting an absent one.
    EXPECT_EQ(Run({"delete", "Levels"}).code, 1);
}

TEST_F(PrefsCommand, AFileThatIsNotOursIsReportedAndLeftAlone) {
    std::filesystem::create_directories(dataDir_);
    testutil::WriteFile(dataDir_ / "prefs.sqlite", "not a database");
    // One command that reads and one that writes, since neither may replace a file it cannot open.
    for (const auto& args : std::vector<std::vector<std::string>>{{"list"}, {"set", "a", "1", "--int"}}) {
        Result r = Run(args);
        // The code is 1, not 2: the command line was right and the file was at fault.
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find((dataDir_ / "prefs.sqlite").string()), std::string::npos) << r.err;
    }
    EXPECT_EQ(testutil::ReadFile(dataDir_ / "prefs.sqlite"), "not a database");
}

}  // namespace
