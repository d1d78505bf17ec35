/*
 * Checks how a JSON settings file is turned into a Settings object. Each loading test writes a
 * temporary file, loads it and compares the result, or the error message, with what the file said.
 * Keys absent from a file are expected to keep their defaults, except that the sandbox goes off
 * when a file does not mention it. The last test needs no loading: it compares the table generated
 * from the settings rows with the copy kept in the documentation.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "backend/core/crypto.h"
#include "backend/core/settings.h"
#include "backend/core/settings_table.h"

namespace pebble {
namespace {

// Returns the path of a new file that the caller has to remove. The random part of the name keeps
// tests running at the same time from overwriting each other's files.
std::string WriteFile(const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() / ("pebble-settings-" + RandomHex(6) + ".json");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is handed to the loader.
    std::ofstream(path) << text;
    return path.string();
}

TEST(SettingsTest, AFileOverridesTheDefaultsAndTurnsTheSandboxOff) {
    // The defaults are pinned first, so that the values checked after loading can be seen to come
    // from the file.
    Settings defaults;
    EXPECT_TRUE(defaults.sandbox);
    EXPECT_EQ(defaults.host, "127.0.0.1");
    EXPECT_EQ(defaults.port, 8787);
    EXPECT_EQ(defaults.title_id, "pebble-dev");
    ASSERT_NE(defaults.FindBoard("PlayerScore"), nullptr);
    EXPECT_EQ(defaults.FindBoard("PlayerScore")->reset, ResetPeriod::Weekly);
    EXPECT_EQ(defaults.FindBoard("Monthly")->fee_cents, 50000);

    const std::string path =
        WriteFile(R"({"port": 9000, "durability": "full", "economy": {"spinner_spins_per_day": 20},
        "boards": [{"name": "Daily", "reset": "daily", "fee_pmo": 3, "prize_sats": 99}], "zbd": {"mode": "http", "base_url": "https://pay.example"},
        "http": {"connections_per_address": 8, "head_timeout_ms": 2500}})");
    auto s = LoadSettingsFile(path);
    ASSERT_TRUE(s.ok()) << s.error().message;
    // The file has no "sandbox" key, yet the default of true is gone: loading a file is enough to
    // turn it off.
    EXPECT_FALSE(s->sandbox);
    EXPECT_EQ(s->port, 9000);
    EXPECT_TRUE(s->durability_full);
    EXPECT_EQ(s->economy.spinner_spins_per_day, 20);
    // Not named in the file, though its group is: overriding one economy key leaves its neighbours
    // at their defaults.
    EXPECT_EQ(s->economy.spinner_max_sats, 50);
    // A list in the file replaces the default boards instead of adding to them, so "PlayerScore"
    // and "Monthly" are gone.
    ASSERT_EQ(s->boards.size(), 1u);
    // The file gives the fee in whole PMO and the field holds hundredths: 3 becomes 300.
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
    // Each reason is a fragment that the error message must contain, not the whole message. The
    // cases cover broken syntax, misspelled keys at the top level and inside groups, wrong types
    // and values out of range. The payout budget of 18446744073709551615 is the largest unsigned
    // 64-bit number, which would become -1 if forced into a signed one.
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
        {R"({"http": {"body_timeout_ms": 0}})", "http.body_timeout_ms must be"},
        {R"({"http": 5})", "http must be an object"},
        {R"({"economy": {"withdraw_daily_cap": 5}})", "unknown setting 'economy.withdraw_daily_cap'"},
        {R"({"economy": 5})", "economy must be an object"},
        {R"({"economy": {"withdraw_daily_cap_sats": -1}})", "economy.withdraw_daily_cap_sats must be"},
        {R"({"economy": {"payout_budget_sats_per_day": 18446744073709551615}})",
         "payout_budget_sats_per_day"},
        {R"({"zbd": {"redirect_uris": "pebble://x"}})", "zbd.redirect_uris must be a list"},
        {R"({"rate_per_second": true})", "rate_per_second must be a number"},
        {R"({"sandbox": 1})", "sandbox must be true or false"},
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

TEST(SettingsTest, EachRowReadsIntoItsOwnField) {
    // Rows of the two providers and of the groups share member names; each must land in its own
    // field and leave the others at their defaults.
    const Settings defaults;
    // Built as an object and dumped, so the quoting is right without hand-written JSON.
    nlohmann::json file = nlohmann::json::object();
    file["sandbox"] = true;
    file["economy"]["follow_links"] = defaults.economy.follow_links;
    file["economy"]["payout_budget_sats_per_day"] = 123;
    file["zbd"]["redirect_uris"] = {"pebble://a", "pebble://b"};
    file["wallet"]["attempts"] = 7;
    file["accounts_per_address_per_hour"] = 5;
    const std::string path = WriteFile(file.dump());
    auto s = LoadSettingsFile(path);
    // Removed before the first assertion, so a failed load leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(s.ok()) << s.error().message;
    EXPECT_EQ(s->economy.payout_budget_sats_per_day, 123);
    EXPECT_EQ(s->zbd.redirect_uris, (std::vector<std::string>{"pebble://a", "pebble://b"}));
    // Only zbd was given redirect addresses and only wallet was given attempts, so a row bound to
    // the wrong provider shows up in one of these crosswise checks.
    EXPECT_EQ(s->wallet.redirect_uris, defaults.wallet.redirect_uris);
    EXPECT_EQ(s->wallet.attempts, 7);
    EXPECT_EQ(s->zbd.attempts, defaults.zbd.attempts);
    EXPECT_EQ(s->accounts_per_address_per_hour, 5);
    EXPECT_EQ(s->economy.withdraw_daily_cap_sats, 200);
    std::set<std::string> names;
    // The insert reports false for a name already in the set, which catches a setting listed
    // twice.
    for (const SettingKey& k : SettingKeys())
        EXPECT_TRUE(names.insert(k.name).second) << "two rows for " << k.name;
}

// docs/backend.md shows the table `pebble-backend settings --markdown` writes; a setting added to
// the table, or a default changed, shows here until the page is brought up to date.
TEST(SettingsTest, TheDocumentedTableIsTheSettingsTable) {
    std::ifstream in(std::string(PEBBLE_SOURCE_DIR) + "/docs/backend.md");
    ASSERT_TRUE(in) << "docs/backend.md not found";
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string doc = ss.str();
    // The marker includes its line break, so the compared text starts at the first character of
    // the next line.
    const std::string begin = "<!-- settings table: pebble-backend settings --markdown -->\n";
    const std::string end = "<!-- end of settings table -->";
    const size_t from = doc.find(begin), to = doc.find(end);
    ASSERT_NE(from, std::string::npos) << "docs/backend.md lacks the line " << begin;
    ASSERT_NE(to, std::string::npos) << "docs/backend.md lacks the line " << end;
    // Cuts out just what lies between the markers. With a begin marker of 50 characters at 100 and
    // the end marker at 400, that is 250 characters from 150. The comparison is exact, so even a
    // changed space or blank line fails.
    EXPECT_EQ(doc.substr(from + begin.size(), to - from - begin.size()), SettingsMarkdown())
        << "update docs/backend.md with the output of pebble-backend settings --markdown";
}

}  // namespace
}  // namespace pebble
