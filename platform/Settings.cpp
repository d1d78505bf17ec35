/*
 * Turns one JSON file into a checked Settings value, or into a single message about the first
 * thing wrong with it. LoadSettings picks the file, has ReadTextFile fetch it and hands the text
 * to ParseSettings, which starts from the defaults and overwrites those whose keys are present.
 * Nested Reader objects share one error string: the first failure fills it and later reads do
 * nothing. That is why it can be tested once at the end, before a partly filled Settings could be
 * returned. The parsed tree stays with the result so that Section can serve the parts no field
 * covers.
 */
#include "platform/Settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "platform/TextFile.h"
#include "platform/ads/AdClient.h"

namespace platform {

// A placeholder of the right form for the sandbox network; a real key comes from the settings file.
const char* const Settings::kDefaultSdkKey =
    "PebbleLegionSandboxKey0000000000000000000000000000000000000000000000000000000000000000";

namespace {

using nlohmann::json;

// Reads optional typed values out of one JSON object, collecting the first error.
class Reader {
  public:
    Reader(const json& object, std::string path, std::string* error)
        : object_(object), path_(std::move(path)), error_(error) {}

    // The shared error string doubles as the state flag, so it must be empty when the first Reader
    // is made.
    bool ok() const { return error_->empty(); }

    // Returns null both for "absent" and for "wrong type"; only the second records an error. An
    // explicit null counts as absent, so the caller's default stays.
    const json* Get(const char* key, json::value_t kind, const char* what) {
        if (!ok() || !object_.is_object()) {
            return nullptr;
        }
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) {
            return nullptr;
        }
        // The parser gives 8 an integer type and 8.0 a float type, so a wanted number accepts
        // either instead of comparing exact types.
        const bool numberWanted = kind == json::value_t::number_float;
        const bool matches = numberWanted ? it->is_number() : it->type() == kind;
        if (!matches) {
            Fail(key, std::string("must be ") + what);
            return nullptr;
        }
        return &*it;
    }
    void String(const char* key, std::string& out) {
        if (const json* v = Get(key, json::value_t::string, "a text")) {
            out = v->get<std::string>();
        }
    }
    // The bounds are inclusive unless loOpen excludes the lower one: with lo 0 and loOpen set, 0
    // is refused and 0.5 passes. A refused value leaves `out` as it was.
    void Number(const char* key, double& out, double lo, double hi, bool loOpen, const char* range) {
        if (const json* v = Get(key, json::value_t::number_float, "a number")) {
            const double d = v->get<double>();
            if (d < lo || d > hi || (loOpen && d == lo)) {
                Fail(key, std::string("must be ") + range);
                return;
            }
            out = d;
        }
    }
    void Bool(const char* key, bool& out) {
        if (const json* v = Get(key, json::value_t::boolean, "true or false")) {
            out = v->get<bool>();
        }
    }
    void Seed(const char* key, std::uint32_t& out) {
        // The const operator[] used here requires the key to exist, so contains() has to come
        // first.
        if (!ok() || !object_.is_object() || !object_.contains(key) || object_[key].is_null()) {
            return;
        }
        const json& v = object_[key];
        // Integers only, so 1.0 is refused. An unsigned value too big for long long turns negative
        // in the conversion and is caught by the test below 0.
        if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 0xFFFFFFFFLL) {
            Fail(key, "must be a whole number from 0 to 4294967295");
            return;
        }
        out = static_cast<std::uint32_t>(v.get<long long>());
    }
    Reader Sub(const char* key) {
        // Static because the returned Reader keeps a reference to it. With a missing section, each
        // read finds nothing and the defaults stand.
        static const json empty = json::object();
        if (const json* v = Get(key, json::value_t::object, "an object")) {
            return Reader(*v, Path(key), error_);
        }
        return Reader(empty, Path(key), error_);
    }
    // Keeps the first message and ignores later ones. In the sandbox section a bad fillRate reads:
    // "ads.sandbox.fillRate" must be from 0 to 1.
    void Fail(const std::string& key, const std::string& message) {
        if (ok()) {
            *error_ = "\"" + Path(key) + "\" " + message;
        }
    }

  private:
    std::string Path(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }

    // Not owned: the JSON object and the error string must outlive this Reader and those made by
    // Sub.
    const json& object_;
    std::string path_;
    std::string* error_;
};

}  // namespace

// Looks at the top level only and does not split dotted names. A missing name and a value that is
// not an object both give the static empty object. Otherwise the reference points into `raw` and
// lives as long as that tree does.
const nlohmann::json& Settings::Section(const std::string& name) const {
    static const nlohmann::json empty = nlohmann::json::object();
    if (!raw) {
        return empty;
    }
    auto it = raw->find(name);
    return it != raw->end() && it->is_object() ? *it : empty;
}

bool IsValidSdkKey(std::string_view key) {
    if (key.size() != 86) {
        return false;
    }
    for (char c : key) {
        // The cast matters: passing a negative char to the <cctype> functions is undefined
        // behaviour.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

bool IsValidAdUnitId(std::string_view id) {
    if (id.size() != 16) {
        return false;
    }
    for (char c : id) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::optional<Settings> ParseSettings(const std::string& text, const std::string& source,
                                      std::string* error) {
    // The false turns exceptions off, so bad syntax comes back as a discarded value instead of a
    // throw.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        *error = source + ": not valid JSON";
        return std::nullopt;
    }
    if (!root.is_object()) {
        *error = source + ": the settings must be a JSON object";
        return std::nullopt;
    }
    Settings s;
    std::string problem;
    Reader top(root, "", &problem);
    {
        Reader ads = top.Sub("ads");
        ads.String("sdkKey", s.adSdkKey);
        ads.String("rewardedAdUnitId", s.rewardedAdUnitId);
        ads.String("appOpenAdUnitId", s.appOpenAdUnitId);
        Reader sandbox = ads.Sub("sandbox");
        sandbox.Number("fillRate", s.sandbox.fillRate, 0, 1, false, "from 0 to 1");
        sandbox.Number("loadDelaySeconds", s.sandbox.loadDelaySeconds, 0, 1e9, false, "0 or more seconds");
        sandbox.Number("adLengthSeconds", s.sandbox.adLengthSeconds, 0, 1e9, true, "more than 0 seconds");
        sandbox.Number("displayFailRate", s.sandbox.displayFailRate, 0, 1, false, "from 0 to 1");
        sandbox.Seed("seed", s.sandbox.seed);
        // An absent list keeps the default. A present one replaces it whole, duplicates included,
        // which weights the later uniform pick: two NoFill and one NetworkError make NoFill twice
        // as likely.
        if (const json* codes =
                sandbox.Get("errorCodes", json::value_t::array, "a list of error code names")) {
            std::vector<std::string> names;
            for (const json& c : *codes) {
                // Names are checked here because the AdClient constructor asserts that each of
                // them parses.
                if (!c.is_string() || !ads::ParseErrorCode(c.get<std::string>())) {
                    sandbox.Fail("errorCodes", "holds " + c.dump() + ", which is not an error code name");
                    break;
                }
                names.push_back(c.get<std::string>());
            }
            // An empty `names` can also mean that the first entry was bad, which has already been
            // reported.
            if (names.empty() && problem.empty()) {
                sandbox.Fail("errorCodes", "must name at least one error code");
            }
            s.sandbox.errorCodes = names;
        }
        // The key is a secret: the message says what is wrong with it, never what it is.
        if (problem.empty() && !IsValidSdkKey(s.adSdkKey)) {
            ads.Fail("sdkKey", "must be 86 letters and digits");
        }
        // Checks the final value, whether it came from the file or from the defaults. It waits for
        // a clean state so that an earlier error keeps its place.
        if (problem.empty() && !IsValidAdUnitId(s.rewardedAdUnitId)) {
            ads.Fail("rewardedAdUnitId", "must be 16 hexadecimal digits, not \"" + s.rewardedAdUnitId + "\"");
        }
        if (problem.empty() && !IsValidAdUnitId(s.appOpenAdUnitId)) {
            ads.Fail("appOpenAdUnitId", "must be 16 hexadecimal digits, not \"" + s.appOpenAdUnitId + "\"");
        }
    }
    {
        Reader backend = top.Sub("backend");
        backend.String("titleId", s.backendTitleId);
        backend.String("address", s.backendAddress);
        backend.Number("timeoutSeconds", s.backendTimeoutSeconds, 0, 3600, true,
                       "more than 0 and at most 3600 seconds");
    }
    {
        Reader store = top.Sub("store");
        store.String("address", s.storeAddress);
        store.String("packageName", s.packageName);
    }
    top.Sub("network").Bool("reachable", s.networkReachable);
    top.Sub("notifications").Bool("desktop", s.desktopNotifications);
    if (!problem.empty()) {
        *error = source + ": " + problem;
        return std::nullopt;
    }
    // Moving the tree has to come after the last read, since the Readers refer to `root`. Being
    // const, it can be shared by copies of the settings.
    s.raw = std::make_shared<const nlohmann::json>(std::move(root));
    return s;
}

std::filesystem::path SettingsFile(const std::filesystem::path& dataDir) {
    // An empty variable counts as unset. LoadSettings repeats the same test, and the two must
    // agree for its messages to be right.
    if (const char* env = std::getenv("PEBBLE_SETTINGS"); env && *env) {
        return env;
    }
    return dataDir / "settings.json";
}

std::optional<Settings> LoadSettings(const std::filesystem::path& dataDir, std::string* error) {
    const std::filesystem::path file = SettingsFile(dataDir);
    const char* env = std::getenv("PEBBLE_SETTINGS");
    const bool named = env && *env;
    std::error_code ec;
    // A missing file is an error only when the variable named it; the usual location may be empty,
    // and then `raw` stays null. The error_code overload reports trouble without throwing.
    if (!std::filesystem::exists(file, ec)) {
        if (named) {
            *error = "settings file " + file.string() + " (from PEBBLE_SETTINGS) does not exist";
            return std::nullopt;
        }
        engine::Log::Info("settings: no " + file.string() + ", using the defaults");
        return Settings{};
    }
    std::string text;
    std::string why;
    if (!ReadTextFile(file, &text, &why)) {
        *error = "settings file: " + why;
        return std::nullopt;
    }
    std::optional<Settings> settings = ParseSettings(text, "settings file " + file.string(), error);
    if (settings) {
        engine::Log::Info("settings: read " + file.string());
    }
    return settings;
}

}  // namespace platform
