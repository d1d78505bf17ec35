#pragma once
// Settings of the reward screens: the time, probe, payout-login and wallet services, the app's
// OAuth client and redirect, the wallet's API key and app name, and the follow links. They come
// from the "rewards" section of the settings file:
//
// "rewards": {
//   "worldTimeAddress":  "<backend>/api/ip",            the world-time service
//   "timeScriptAddress": "<backend>/timemanager.php",   the maker's time script
//   "probeAddress":      "<backend>/probe",             the connectivity probe page
//   "zbd": { "baseUrl": "<backend>/sandbox/zbd/", "clientId": "pebble-sandbox-client",
//            "redirectUrl": "pebble://zbd-callback" },
//   "wallet": { "host": "<backend>", "apiKey": "<secret>", "appName": "pebble-legion",
//               "packageName": "com.plumo.wallet" },
//   "followLinks": ["https://x.com/pebblelegion", ...]
// }
//
// <backend> is the game backend's address (the embedded server's when none is configured), so
// with nothing configured every service is the sandbox on loopback. The wallet host carries its
// scheme; the wallet, the payout login and the time script must be https unless on loopback, or
// the game refuses the settings at start. The API key is a secret: never logged.

#include <optional>
#include <string>
#include <vector>

#include "platform/Settings.h"

struct RewardsSettings {
    std::string worldTimeAddress;
    std::string timeScriptAddress;
    std::string probeAddress;
    std::string zbdBaseUrl;
    std::string zbdClientId = "pebble-sandbox-client";
    std::string zbdRedirectUrl = "pebble://zbd-callback";
    std::string walletHost;
    std::string walletApiKey = "pebble-sandbox-wallet-key";
    std::string walletAppName = "pebble-legion";
    std::string walletPackageName = "com.plumo.wallet";
    std::vector<std::string> followLinks = {"https://x.com/pebblelegion",
                                            "https://www.instagram.com/pebblelegion",
                                            "https://www.youtube.com/@pebblelegion"};
};

// Reads the "rewards" section, filling the defaults from `backendAddress`. nullopt with *error
// naming the key when a value is of the wrong kind or an address is neither https nor loopback.
std::optional<RewardsSettings> ResolveRewardsSettings(const platform::Settings& settings,
                                                      const std::string& backendAddress, std::string* error);

// An http(s) address whose host is 127.0.0.0/8, ::1 or localhost.
bool IsLoopbackAddress(const std::string& url);
