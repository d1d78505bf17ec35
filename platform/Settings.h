#pragma once
// The client's settings: service addresses, ad keys and unit ids, the sandbox ad network and
// device options, read once at start from one JSON file. Every key is optional; the defaults are
// the values below. The SDK key is a secret: it is never logged or printed.
//
// File: $PEBBLE_SETTINGS when set (it must then exist), else <data dir>/settings.json when present.
//
// {
//   "ads": {
//     "sdkKey": "<86 letters and digits>",
//     "rewardedAdUnitId": "<16 hex digits>",         default "5e1a7b3c9d2f4a60"
//     "appOpenAdUnitId": "<16 hex digits>",          default "a3c8e2f17b9d0456"
//     "sandbox": {
//       "fillRate": 1.0,            share of loads that fill, 0..1
//       "loadDelaySeconds": 1.0,    time a load takes (unscaled), >= 0
//       "errorCodes": ["NoFill"],   what a load that does not fill reports (names of ads::ErrorCode)
//       "adLengthSeconds": 5.0,     how long a shown ad runs (unscaled), > 0
//       "displayFailRate": 0.0,     share of shows that fail to display, 0..1
//       "seed": 1                   seed of the network's draws
//     }
//   },
//   "backend": {
//     "titleId": "pebble-dev",
//     "address": "",                no address: the game runs its own backend
//     "timeoutSeconds": 8           longest wait for one answer of the backend, > 0
//   },
//   "store": { "address": "https://play.google.com", "packageName": "com.pebblelegion.game" },
//   "network": { "reachable": true },
//   "notifications": { "desktop": true }        deliver through notify-send when a session bus runs
// }
//
// Sections other parts of the client need and this file does not name are kept raw: Section().

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Declarations only: every component that reads a setting includes this header, and the whole JSON
// library is for the few that read a raw section (they include it themselves).
#include <nlohmann/json_fwd.hpp>

namespace platform {

struct SandboxAdSettings {
    double fillRate = 1.0;
    double loadDelaySeconds = 1.0;
    std::vector<std::string> errorCodes = {"NoFill"};
    double adLengthSeconds = 5.0;
    double displayFailRate = 0.0;
    std::uint32_t seed = 1;
};

struct Settings {
    static const char* const kDefaultSdkKey;

    std::string adSdkKey = kDefaultSdkKey;
    std::string rewardedAdUnitId = "5e1a7b3c9d2f4a60";
    std::string appOpenAdUnitId = "a3c8e2f17b9d0456";
    SandboxAdSettings sandbox;
    std::string backendTitleId = "pebble-dev";  // pebble-backend's default title id
    // A running pebble-backend ("http://127.0.0.1:8787"); empty: the game starts one in-process.
    std::string backendAddress;
    // The longest a request to the backend may take, connection included: long enough for a slow
    // server, short enough that a dead one frees the pilot's wait at exit.
    double backendTimeoutSeconds = 8;
    std::string storeAddress = "https://play.google.com";
    std::string packageName = "com.pebblelegion.game";
    bool networkReachable = true;
    bool desktopNotifications = true;
    // The whole file as read (null for the defaults). Shared: a copy of the settings reads the same.
    std::shared_ptr<const nlohmann::json> raw;

    // The object under `name` in the file, or an empty object.
    const nlohmann::json& Section(const std::string& name) const;
};

// 86 ASCII letters and digits.
bool IsValidSdkKey(std::string_view key);
// 16 hexadecimal digits.
bool IsValidAdUnitId(std::string_view id);

// Reads and checks `text`; `source` names it in messages. On a bad value returns nullopt and sets
// *error to a message naming the key (never the secret's value).
std::optional<Settings> ParseSettings(const std::string& text, const std::string& source, std::string* error);
// The file as described above, or the defaults when there is none.
std::optional<Settings> LoadSettings(const std::filesystem::path& dataDir, std::string* error);
// The file LoadSettings reads (which may not exist).
std::filesystem::path SettingsFile(const std::filesystem::path& dataDir);

}  // namespace platform
