/*
 * Builds the settings in three stages: defaults derived from the backend address, then overrides
 * from the "rewards" section, then checks on the result. The checks on addresses run last so that
 * they cover defaults and overrides alike, which means an unsuitable backend address is refused
 * too. The first problem found ends the work with a message in *error and no settings. The
 * loopback test decides where plain http is accepted for the stricter addresses.
 */
#include "rewards/RewardsSettings.h"

#include <nlohmann/json.hpp>

namespace {

// Keeps joins such as backend + "/probe" from producing a double slash; a text made up of slashes
// alone becomes empty.
std::string WithoutTrailingSlash(std::string s) {
    while (!s.empty() && s.back() == '/') {
        s.pop_back();
    }
    return s;
}

std::string HostOf(const std::string& url) {
    const std::size_t start = url.find("://");
    if (start == std::string::npos) {
        return {};
    }
    std::string rest = url.substr(start + 3);
    // The path must go first, or an @ inside it would be taken for the end of the login part and
    // the wrong host returned.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string::npos) {
        rest = rest.substr(at + 1);
    }
    // An IPv6 host contains colons itself, so it is cut at its bracket and not at the port's
    // colon. With the closing bracket absent, npos + 1 wraps to 0 and the host is empty.
    if (!rest.empty() && rest[0] == '[') {
        return rest.substr(0, rest.find(']') + 1);
    }
    return rest.substr(0, rest.find(':'));
}

}  // namespace

bool IsLoopbackAddress(const std::string& url) {
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        return false;
    }
    const std::string host = HostOf(url);
    if (host == "localhost" || host == "[::1]") {
        return true;
    }
    // 127.x.y.z with numeric parts only.
    if (host.rfind("127.", 0) != 0) {
        return false;
    }
    // Letters rule out names that merely begin with 127., and a short form such as 127.1 fails on
    // its dot count.
    int dots = 0;
    for (char c : host) {
        if (c == '.') {
            ++dots;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return dots == 3;
}

// error must point to a string, as failures write through it unchecked.
std::optional<RewardsSettings> ResolveRewardsSettings(const platform::Settings& settings,
                                                      const std::string& backendAddress, std::string* error) {
    RewardsSettings r;
    const std::string backend = WithoutTrailingSlash(backendAddress);
    r.worldTimeAddress = backend + "/api/ip";
    r.timeScriptAddress = backend + "/timemanager.php";
    r.probeAddress = backend + "/probe";
    r.zbdBaseUrl = backend + "/sandbox/zbd/";
    r.walletHost = backend;

    const nlohmann::json& section = settings.Section("rewards");
    // An absent key counts as success and leaves the default in out; only a present value of
    // another kind fails.
    auto text = [&](const nlohmann::json& obj, const char* key, const std::string& name, std::string& out) {
        if (!obj.contains(key)) {
            return true;
        }
        if (!obj[key].is_string()) {
            *error = "settings: rewards." + name + " must be a text";
            return false;
        }
        out = obj[key].get<std::string>();
        return true;
    };
    auto object = [&](const char* key) -> const nlohmann::json& {
        // Static because a reference to it is returned and must outlive the call.
        static const nlohmann::json empty = nlohmann::json::object();
        return section.contains(key) && section[key].is_object() ? section[key] : empty;
    };
    for (const char* key : {"zbd", "wallet"}) {
        if (section.contains(key) && !section[key].is_object()) {
            *error = std::string("settings: rewards.") + key + " must be an object";
            return std::nullopt;
        }
    }
    const nlohmann::json& zbd = object("zbd");
    const nlohmann::json& wallet = object("wallet");
    // The chain stops at the first failure, so *error names that key.
    if (!text(section, "worldTimeAddress", "worldTimeAddress", r.worldTimeAddress) ||
        !text(section, "timeScriptAddress", "timeScriptAddress", r.timeScriptAddress) ||
        !text(section, "probeAddress", "probeAddress", r.probeAddress) ||
        !text(zbd, "baseUrl", "zbd.baseUrl", r.zbdBaseUrl) ||
        !text(zbd, "clientId", "zbd.clientId", r.zbdClientId) ||
        !text(zbd, "redirectUrl", "zbd.redirectUrl", r.zbdRedirectUrl) ||
        !text(wallet, "host", "wallet.host", r.walletHost) ||
        !text(wallet, "apiKey", "wallet.apiKey", r.walletApiKey) ||
        !text(wallet, "appName", "wallet.appName", r.walletAppName) ||
        !text(wallet, "packageName", "wallet.packageName", r.walletPackageName)) {
        return std::nullopt;
    }
    if (section.contains("followLinks")) {
        const nlohmann::json& links = section["followLinks"];
        if (!links.is_array()) {
            *error = "settings: rewards.followLinks must be a list of addresses";
            return std::nullopt;
        }
        // A list in the file replaces the default links entirely, and an empty list leaves none.
        r.followLinks.clear();
        for (const nlohmann::json& l : links) {
            if (!l.is_string()) {
                *error = "settings: rewards.followLinks must be a list of addresses";
                return std::nullopt;
            }
            r.followLinks.push_back(l.get<std::string>());
        }
    }
    // Overrides arrive as typed, so endings are evened out here: the wallet host loses trailing
    // slashes and the payout base gains one if it has none.
    r.walletHost = WithoutTrailingSlash(r.walletHost);
    if (r.zbdBaseUrl.empty() || r.zbdBaseUrl.back() != '/') {
        r.zbdBaseUrl += '/';
    }
    struct Address {
        const char* name;
        const std::string* value;
    };
    // The addresses that carry a login, a key or the maker's own time; the public world-time service
    // and the probe page may be plain http.
    const Address addresses[] = {{"timeScriptAddress", &r.timeScriptAddress},
                                 {"zbd.baseUrl", &r.zbdBaseUrl},
                                 {"wallet.host", &r.walletHost}};
    for (const Address& a :
         {Address{"worldTimeAddress", &r.worldTimeAddress}, Address{"probeAddress", &r.probeAddress}}) {
        if (a.value->rfind("http://", 0) != 0 && a.value->rfind("https://", 0) != 0) {
            *error = std::string("settings: rewards.") + a.name + " must be an http or https address: \"" +
                     *a.value + "\"";
            return std::nullopt;
        }
    }
    for (const Address& a : addresses) {
        if (a.value->rfind("https://", 0) != 0 &&
            !(a.value->rfind("http://", 0) == 0 && IsLoopbackAddress(*a.value))) {
            *error = std::string("settings: rewards.") + a.name +
                     " must be an https address (plain http only on loopback): \"" + *a.value + "\"";
            return std::nullopt;
        }
    }
    if (r.zbdRedirectUrl.find("://") == std::string::npos || r.walletAppName.empty() ||
        r.walletAppName.find_first_of("/?#&= ") != std::string::npos) {
        *error =
            "settings: rewards.zbd.redirectUrl must be an address and rewards.wallet.appName a plain name";
        return std::nullopt;
    }
    return r;
}
