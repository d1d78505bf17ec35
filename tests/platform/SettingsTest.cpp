/*
 * Checks how settings are validated, parsed from JSON and found on disk. IsValidSdkKey and
 * IsValidAdUnitId judge the form of single values, ParseSettings turns a whole text into Settings
 * or an error, and LoadSettings picks the file and reads it. A missing key or a missing default
 * file gives the defaults, whereas a wrong value refuses the whole text. Error messages name the
 * source and the key, and neither they nor the log may show the SDK key.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "platform/Settings.h"
#include "tests/platform/TempDir.h"

namespace platform {
namespace {

// Has the accepted form of an SDK key, 86 letters or digits, and is easy to search for in a log.
const std::string kGoodKey(86, 'a');

TEST(SettingsFormTest, SdkKeysAndUnitIds) {
    struct Case {
        std::string text;
        bool key;
        bool unit;
    };
    // A key is exactly 86 letters and digits, and a unit id exactly 16 hexadecimal digits in
    // either case. The rows sit just beside those limits: 85 and 87 letters, 85 letters plus a
    // hyphen, 15 digits, and 16 characters ending in "g".
    const Case cases[] = {
        {kGoodKey, true, false},
        {std::string(85, 'a'), false, false},
        {std::string(87, 'a'), false, false},
        {std::string(85, 'a') + "-", false, false},
        {std::string(80, 'Z') + "012345", true, false},
        {"0123456789abcdef", false, true},
        {"0123456789ABCDEF", false, true},
        {"0123456789abcdeg", false, false},
        {"0123456789abcde", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidSdkKey(c.text), c.key) << c.text;
        EXPECT_EQ(IsValidAdUnitId(c.text), c.unit) << c.text;
    }
    // The built-in defaults have to pass the same checks as values from a file.
    EXPECT_TRUE(IsValidSdkKey(Settings::kDefaultSdkKey));
    EXPECT_TRUE(IsValidAdUnitId(Settings{}.rewardedAdUnitId));
    EXPECT_TRUE(IsValidAdUnitId(Settings{}.appOpenAdUnitId));
}

TEST(SettingsParseTest, ReadsEveryKey) {
    // The raw string is closed and reopened around kGoodKey because nothing is substituted inside
    // a raw literal. Values such as fillRate 0.25 and reachable false differ from the defaults 1.0
    // and true, so a key that was not read would show.
    const std::string text = R"({
      "ads": {"sdkKey": ")" + kGoodKey +
                             R"(", "rewardedAdUnitId": "00000000000000ff",
              "appOpenAdUnitId": "ff00000000000000",
              "sandbox": {"fillRate": 0.25, "loadDelaySeconds": 2, "errorCodes": ["NoFill", "NetworkError"],
                          "adLengthSeconds": 7.5, "displayFailRate": 0.1, "seed": 42}},
      "backend": {"titleId": "T1", "address": "http://10.0.0.1:9000"},
      "store": {"address": "https://store.test", "packageName": "org.test.game"},
      "network": {"reachable": false},
      "notifications": {"desktop": false},
      "zebedee": {"clientId": "abc"}
    })";
    std::string error;
    std::optional<Settings> s = ParseSettings(text, "test", &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->adSdkKey, kGoodKey);
    EXPECT_EQ(s->rewardedAdUnitId, "00000000000000ff");
    EXPECT_EQ(s->appOpenAdUnitId, "ff00000000000000");
    EXPECT_DOUBLE_EQ(s->sandbox.fillRate, 0.25);
    EXPECT_DOUBLE_EQ(s->sandbox.loadDelaySeconds, 2);
    EXPECT_EQ(s->sandbox.errorCodes, (std::vector<std::string>{"NoFill", "NetworkError"}));
    EXPECT_DOUBLE_EQ(s->sandbox.adLengthSeconds, 7.5);
    EXPECT_DOUBLE_EQ(s->sandbox.displayFailRate, 0.1);
    EXPECT_EQ(s->sandbox.seed, 42u);
    EXPECT_EQ(s->backendTitleId, "T1");
    EXPECT_EQ(s->backendAddress, "http://10.0.0.1:9000");
    EXPECT_EQ(s->storeAddress, "https://store.test");
    EXPECT_EQ(s->packageName, "org.test.game");
    EXPECT_FALSE(s->networkReachable);
    EXPECT_FALSE(s->desktopNotifications);
    // The parser has no field for this section, but keeps it as JSON for whoever asks by name.
    // Asking for a section that is not there gives an empty one, not an error.
    EXPECT_EQ(s->Section("zebedee").value("clientId", ""), "abc");
    EXPECT_TRUE(s->Section("missing").empty());
}

TEST(SettingsParseTest, EmptyObjectGivesTheDefaults) {
    std::string error;
    std::optional<Settings> s = ParseSettings("{}", "test", &error);
    ASSERT_TRUE(s) << error;
    const Settings d;
    EXPECT_EQ(s->adSdkKey, d.adSdkKey);
    EXPECT_EQ(s->rewardedAdUnitId, d.rewardedAdUnitId);
    EXPECT_DOUBLE_EQ(s->sandbox.fillRate, 1.0);
    EXPECT_EQ(s->sandbox.errorCodes, std::vector<std::string>{"NoFill"});
    EXPECT_TRUE(s->networkReachable);
}

TEST(SettingsParseTest, RefusesBadValuesNamingTheKeyButNeverTheSecret) {
    struct Case {
        std::string text;
        std::string mentions;
    };
    // With 85 letters and "!" the length is the right 86, so only the check of the characters can
    // refuse it.
    const std::string badKey = std::string(85, 'q') + "!";
    // Keys are named by their full path, such as ads.sandbox.fillRate. Type and range errors read
    // differently: "high" is not a number, while 1.5 is one but lies outside 0 to 1. For
    // adLengthSeconds and timeoutSeconds zero itself is refused.
    const Case cases[] = {
        {R"({"ads": {"sdkKey": ")" + badKey + R"("}})", "\"ads.sdkKey\" must be 86 letters and digits"},
        {R"({"ads": {"sdkKey": "short"}})", "\"ads.sdkKey\" must be 86 letters and digits"},
        {R"({"ads": {"rewardedAdUnitId": "xyz"}})", "\"ads.rewardedAdUnitId\" must be 16 hexadecimal digits"},
        {R"({"ads": {"appOpenAdUnitId": "0123456789abcdef0"}})", "\"ads.appOpenAdUnitId\" must be 16"},
        {R"({"ads": {"sandbox": {"fillRate": 1.5}}})", "\"ads.sandbox.fillRate\" must be from 0 to 1"},
        {R"({"ads": {"sandbox": {"fillRate": "high"}}})", "\"ads.sandbox.fillRate\" must be a number"},
        {R"({"ads": {"sandbox": {"adLengthSeconds": 0}}})",
         "\"ads.sandbox.adLengthSeconds\" must be more than 0"},
        {R"({"backend": {"timeoutSeconds": 0}})", "\"backend.timeoutSeconds\" must be more than 0"},
        {R"({"ads": {"sandbox": {"loadDelaySeconds": -1}}})", "\"ads.sandbox.loadDelaySeconds\""},
        {R"({"ads": {"sandbox": {"errorCodes": ["Oops"]}}})", "\"ads.sandbox.errorCodes\" holds \"Oops\""},
        {R"({"ads": {"sandbox": {"errorCodes": []}}})", "must name at least one error code"},
        {R"({"ads": {"sandbox": {"seed": -3}}})", "\"ads.sandbox.seed\""},
        {R"({"ads": "yes"})", "\"ads\" must be an object"},
        {R"({"network": {"reachable": 1}})", "\"network.reachable\" must be true or false"},
        {R"({"backend": {"address": 5}})", "\"backend.address\" must be a text"},
        {R"([1, 2])", "must be a JSON object"},
        {R"({"ads": )", "not valid JSON"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseSettings(c.text, "settings file x.json", &error)) << c.text;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        // The name handed to ParseSettings must open the message; rfind with position 0 finds it
        // only at the very start.
        EXPECT_EQ(error.rfind("settings file x.json: ", 0), 0u) << error;
        // Runs for every row but matters for the first, whose text contains badKey: the message
        // may say what is wrong with the value, not repeat it.
        EXPECT_EQ(error.find(badKey), std::string::npos);
    }
}

class SettingsFileTest : public ::testing::Test {
  protected:
    // The variable belongs to the whole process. Clearing it before a test shuts out a value from
    // the surrounding shell, and clearing it afterwards keeps one test's setting from reaching the
    // next.
    void SetUp() override { unsetenv("PEBBLE_SETTINGS"); }
    void TearDown() override { unsetenv("PEBBLE_SETTINGS"); }
    testutil::TempDir dir;
};

TEST_F(SettingsFileTest, NoFileMeansTheDefaults) {
    std::string error;
    std::optional<Settings> s = LoadSettings(dir.Path(), &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->packageName, Settings{}.packageName);
}

TEST_F(SettingsFileTest, ReadsTheDataDirectorysFileWithoutLoggingTheKey) {
    testutil::WriteFile(dir / "settings.json", R"({"ads": {"sdkKey": ")" + kGoodKey + R"("}})");
    // The capture must be in place before LoadSettings runs, or a logged key would go unseen.
    engine::LogCapture log;
    std::string error;
    std::optional<Settings> s = LoadSettings(dir.Path(), &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->adSdkKey, kGoodKey);
    EXPECT_FALSE(log.Contains(kGoodKey));
}

TEST_F(SettingsFileTest, TheEnvironmentNamesAnotherFileWhichMustExist) {
    testutil::WriteFile(dir / "settings.json", R"({"store": {"packageName": "from.data.dir"}})");
    testutil::WriteFile(dir / "other.json", R"({"store": {"packageName": "from.env"}})");
    // Both files exist and name different packages, so the result shows which one was read: the
    // variable wins over the data directory.
    setenv("PEBBLE_SETTINGS", (dir / "other.json").c_str(), 1);
    std::string error;
    std::optional<Settings> s = LoadSettings(dir.Path(), &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->packageName, "from.env");
    // settings.json is still in the data directory, but it is no fallback. A file named by the
    // variable and not found is an error, unlike a missing settings.json.
    setenv("PEBBLE_SETTINGS", (dir / "missing.json").c_str(), 1);
    EXPECT_FALSE(LoadSettings(dir.Path(), &error));
    EXPECT_NE(error.find("missing.json"), std::string::npos);
}

TEST_F(SettingsFileTest, ABadFileIsRefusedWithItsName) {
    testutil::WriteFile(dir / "settings.json", R"({"ads": {"rewardedAdUnitId": "nothex"}})");
    std::string error;
    EXPECT_FALSE(LoadSettings(dir.Path(), &error));
    // The message must hold the full path as well as the key, so that a user can tell which file
    // to correct.
    EXPECT_NE(error.find((dir / "settings.json").string()), std::string::npos) << error;
    EXPECT_NE(error.find("rewardedAdUnitId"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform
