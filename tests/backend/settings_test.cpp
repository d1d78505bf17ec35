#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/crypto.h"
#include "core/settings.h"

namespace pebble {
namespace {

std::string WriteFile(const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() / ("pebble-settings-" + RandomHex(6) + ".json");
    std::ofstream(path) << text;
    return path.string();
}

TEST(SettingsTest, AFileOverridesTheDefaultsAndTurnsTheSandboxOff) {
    Settings defaults;
    EXPECT_TRUE(defaults.sandbox);
    EXPECT_EQ(defaults.host, "127.0.0.1");
    EXPECT_EQ(defaults.port, 8787);
    EXPECT_EQ(defaults.title_id, "pebble-dev");
    ASSERT_NE(defaults.FindBoard("PlayerScore"), nullptr);
    EXPECT_EQ(defaults.FindBoard("PlayerScore")->reset, ResetPeriod::Weekly);
    EXPECT_EQ(defaults.FindBoard("Monthly")->fee_cents, 50000);

    const std::string path =
        WriteFile(R"({"port": 9000, "durability": "full", "economy": {"spinner_max_sats": 20},
        "boards": [{"name": "Daily", "reset": "daily", "fee_pmo": 3, "prize_sats": 99}], "zbd": {"mode": "http", "base_url": "https://pay.example"},
        "http": {"connections_per_address": 8, "head_timeout_ms": 2500}})");
    auto s = LoadSettingsFile(path);
    ASSERT_TRUE(s.ok()) << s.error().message;
    EXPECT_FALSE(s->sandbox);
    EXPECT_EQ(s->port, 9000);
    EXPECT_TRUE(s->durability_full);
    EXPECT_EQ(s->economy.spinner_max_sats, 20);
    EXPECT_EQ(s->economy.spinner_spins_per_day, 10);
    ASSERT_EQ(s->boards.size(), 1u);
    EXPECT_EQ(s->boards[0].fee_cents, 300);
    EXPECT_EQ(s->zbd.mode, "http");
    EXPECT_EQ(s->http.connections_per_address, 8);
    EXPECT_EQ(s->http.head_timeout_ms, 2500);
    EXPECT_EQ(s->http.max_connections, HttpSettings().max_connections);
    std::filesystem::remove(path);
}

TEST(SettingsTest, BadFilesAreRefusedWithAReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"{", "settings file"},
        {"[1]", "JSON object"},
        {R"({"prot": 1})", "unknown setting 'prot'"},
        {R"({"port": "x"})", "settings file"},
        {R"({"port": 70000})", "port"},
        {R"({"durability": "fast"})", "durability"},
        {R"({"boards": [{"name": "X", "reset": "hourly"}]})", "reset"},
        {R"({"threads": 0})", "threads"},
        {R"({"http": {"head_timeout": 5}})", "unknown setting 'http.head_timeout'"},
        {R"({"http": {"body_timeout_ms": 0}})", "at least 1"},
        {R"({"http": 5})", "http must be an object"},
    };
    for (const Case& c : cases) {
        const std::string path = WriteFile(c.text);
        auto s = LoadSettingsFile(path);
        ASSERT_FALSE(s.ok()) << c.text;
        EXPECT_NE(s.error().message.find(c.reason), std::string::npos) << c.text << ": " << s.error().message;
        std::filesystem::remove(path);
    }
    EXPECT_FALSE(LoadSettingsFile("/nonexistent/settings.json").ok());
    // The file holds the provider secrets; a syntax error near one must not quote it.
    const std::string path = WriteFile("{\"zbd\": {\"client_secret\": \"hunter2-secret\n\"}}");
    auto s = LoadSettingsFile(path);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message.find("hunter2"), std::string::npos) << s.error().message;
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace pebble
