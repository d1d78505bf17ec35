/*
 * Checks how the rewards part of the settings text becomes a RewardsSettings: what an empty object
 * defaults to, and which addresses and value types are refused. Each case goes through Resolve,
 * which parses the JSON and then resolves it against a fixed backend address.
 */
#include <gtest/gtest.h>

#include "rewards/RewardsSettings.h"

namespace {

std::optional<RewardsSettings> Resolve(const std::string& json, std::string* error) {
    // A parse failure fails the test by itself, so a row that expects a refusal can only be met by
    // ResolveRewardsSettings.
    std::optional<platform::Settings> s = platform::ParseSettings(json, "settings.json", error);
    EXPECT_TRUE(s) << *error;
    return s ? ResolveRewardsSettings(*s, "http://127.0.0.1:40000", error) : std::nullopt;
}

TEST(RewardsSettingsTest, DefaultsPointAtTheBackendsSandbox) {
    std::string error;
    std::optional<RewardsSettings> r = Resolve("{}", &error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->worldTimeAddress, "http://127.0.0.1:40000/api/ip");
    EXPECT_EQ(r->timeScriptAddress, "http://127.0.0.1:40000/timemanager.php");
    EXPECT_EQ(r->probeAddress, "http://127.0.0.1:40000/probe");
    EXPECT_EQ(r->zbdBaseUrl, "http://127.0.0.1:40000/sandbox/zbd/");
    EXPECT_EQ(r->walletHost, "http://127.0.0.1:40000");
    EXPECT_EQ(r->zbdRedirectUrl, "pebble://zbd-callback");
    EXPECT_EQ(r->followLinks.size(), 3u);
}

TEST(RewardsSettingsTest, AddressesOffLoopbackMustBeHttps) {
    struct Row {
        std::string json;
        bool ok;
    };
    const Row rows[] = {
        {R"({"rewards": {"wallet": {"host": "https://wallet.example"}}})", true},
        {R"({"rewards": {"wallet": {"host": "http://wallet.example"}}})", false},
        {R"({"rewards": {"wallet": {"host": "wallet.example"}}})", false},
        {R"({"rewards": {"wallet": {"host": "http://127.0.0.9:8080"}}})", true},
        {R"({"rewards": {"wallet": {"host": "http://localhost:8080"}}})", true},
        {R"({"rewards": {"wallet": {"host": "http://127.0.0.1.evil.example"}}})", false},
        {R"({"rewards": {"wallet": {"host": "http://localhost.evil.example"}}})", false},
        {R"({"rewards": {"zbd": {"baseUrl": "http://api.zebedee.io/"}}})", false},
        {R"({"rewards": {"worldTimeAddress": "https://time.example/api/ip"}})", true},
        {R"({"rewards": {"worldTimeAddress": "http://time.example/api/ip"}})", true},
        {R"({"rewards": {"probeAddress": "ftp://probe.example/"}})", false},
        {R"({"rewards": {"timeScriptAddress": "http://maker.example/timemanager.php"}})", false},
        {R"({"rewards": {"worldTimeAddress": 5}})", false},
        {R"({"rewards": {"wallet": "x"}})", false},
        {R"({"rewards": {"followLinks": ["https://a", 3]}})", false},
        {R"({"rewards": {"wallet": {"appName": "a/b"}}})", false},
    };
    for (const Row& r : rows) {
        std::string error;
        EXPECT_EQ(Resolve(r.json, &error).has_value(), r.ok) << r.json << ": " << error;
        if (!r.ok) {
            // A refusal has to name the setting by its path, so that whoever edits the settings
            // can find it.
            EXPECT_NE(error.find("rewards."), std::string::npos) << error;
        }
    }
}

}  // namespace
