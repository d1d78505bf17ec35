/*
 * Builds the server's settings: the constructor gives the defaults, LoadSettingsFile lays a JSON
 * file over them, and ApplyEnvironment fills in client secrets that are still empty. The rows from
 * SettingKeys() drive both the reading and the Markdown table, so the loader itself names hardly
 * any setting. Loading works on a local Settings and stops at the first error, so a caller gets a
 * complete result or a message, never a half-read one.
 */
#include "backend/core/settings.h"

#include "backend/core/settings_table.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace pebble {

Settings::Settings() {
    // Each row is name, reset period, entry fee in PMO hundredths and prize in sats: PlayerScore
    // costs 1000, which is 10 PMO, and pays 17000 sats.
    boards = {
        {"PlayerScore", ResetPeriod::Weekly, 1000, 17000},
        {"Daily", ResetPeriod::Daily, 1000, 12500},
        {"Monthly", ResetPeriod::Monthly, 50000, 80000},
    };
    zbd.client_id = "pebble-sandbox-client";
    zbd.redirect_uris = {"pebble://zbd-callback"};
    wallet.client_id = "pebble-sandbox-app";
    wallet.redirect_uris = {"app://pebble-legion/connect"};
}

// The first board of that name wins, and null means there is none. The pointer leads into boards,
// so it must not be kept across a change to that vector.
const BoardSettings* Settings::FindBoard(const std::string& name) const {
    for (const auto& b : boards) {
        if (b.name == name)
            return &b;
    }
    return nullptr;
}

Result<Settings> LoadSettingsFile(const std::string& path) {
    using nlohmann::json;
    std::ifstream in(path);
    if (!in)
        return Fail(ErrorCode::BadRequest, "cannot read settings file " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    // The parser's message quotes the text it read last, which may be one of the secrets.
    const json j = json::parse(ss.str(), nullptr, false);
    // Parsing was asked not to throw, so malformed text shows up here as a discarded value.
    if (j.is_discarded())
        return Fail(ErrorCode::BadRequest, "settings file " + path + ": not valid JSON");
    if (!j.is_object())
        return Fail(ErrorCode::BadRequest, "settings file " + path + " must hold a JSON object");
    Settings s;
    // Must come before the rows are read, so that a value in the file can still turn the sandbox
    // on.
    s.sandbox = false;
    const auto& keys = SettingKeys();
    auto read = [&](const std::string& name, const json& value) -> Status {
        auto key =
            std::find_if(keys.begin(), keys.end(), [&](const SettingKey& k) { return k.name == name; });
        if (key == keys.end())
            return Fail(ErrorCode::BadRequest, "settings file " + path + ": unknown setting '" + name + "'");
        // A returned text means the value was refused; it completes the sentence that begins with
        // the setting's name.
        if (auto wrong = key->read(value, s))
            return Fail(ErrorCode::BadRequest, "settings file " + path + ": " + name + " " + *wrong);
        return Ok();
    };
    auto not_an_object = [&](const std::string& name) {
        return Fail(ErrorCode::BadRequest, "settings file " + path + ": " + name + " must be an object");
    };
    for (const auto& item : j.items()) {
        // Named, not a structured binding: clang 14 cannot capture a binding in the lambda below.
        const std::string& name = item.key();
        const json& value = item.value();
        const std::string prefix = name + ".";
        // A name is a group when some row starts with it and a dot: "economy" is one because of
        // "economy.wheel". The dot keeps a name that is merely the beginning of another from
        // counting. An unknown name is no group either, so read() refuses it.
        const bool group = std::any_of(keys.begin(), keys.end(),
                                       [&](const SettingKey& k) { return k.name.rfind(prefix, 0) == 0; });
        if (!group) {
            if (Status st = read(name, value); !st)
                return st.error();
            continue;
        }
        if (!value.is_object())
            return not_an_object(name);
        // Groups go one level deep: a member is looked up under its full name, and if its value is
        // an object or array, the row's own reader gets it whole.
        for (const auto& [member, v] : value.items()) {
            if (Status st = read(prefix + member, v); !st)
                return st.error();
        }
    }
    // Checked once everything is read, because either side may come from the file or from the
    // defaults. A file that only lowers spinner_max_sats to 40 is refused, since the default wheel
    // has a Money piece of 50.
    for (const WheelPiece& p : s.economy.wheel) {
        if (p.category == "Money" && p.amount > s.economy.spinner_max_sats)
            return Fail(ErrorCode::BadRequest, "settings file " + path +
                                                   ": economy.wheel has a Money piece above "
                                                   "economy.spinner_max_sats");
    }
    return s;
}

std::string SettingsMarkdown() {
    // These are the constructor's defaults, with the sandbox on, and not the state
    // LoadSettingsFile starts from.
    const Settings defaults;
    std::string out = "| setting | default | values | meaning |\n|---|---|---|---|\n";
    for (const SettingKey& k : SettingKeys())
        out += "| `" + k.name + "` | " + k.shown_default(defaults) + " | " + k.values + " | " + k.meaning +
               " |\n";
    return out;
}

// Call this after LoadSettingsFile, which returns a fresh Settings. A secret from the file wins
// over the environment, and an unset variable leaves the field empty.
void ApplyEnvironment(Settings& s) {
    if (s.zbd.client_secret.empty()) {
        if (const char* v = std::getenv("PEBBLE_ZBD_CLIENT_SECRET"))
            s.zbd.client_secret = v;
    }
    if (s.wallet.client_secret.empty()) {
        if (const char* v = std::getenv("PEBBLE_WALLET_API_KEY"))
            s.wallet.client_secret = v;
    }
}

}  // namespace pebble
