/*
 * Carries out one settings command and turns its outcome into an exit code. RunPrefsCommand checks
 * the verb and the word count before any store is opened, so a malformed command touches no file.
 * Setting goes to Set, while listing, getting and deleting share one opened store. OpenStore hands
 * back a store, or null with the exit code filled in, which its callers return as it is. Changes
 * are confirmed by reading the store again before Save is called.
 */
#include "app/PrefsCommand.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>

#include "platform/DataDir.h"
#include "platform/Prefs.h"

namespace {

constexpr const char* kUsage =
    "usage: pebble prefs list\n"
    "       pebble prefs get KEY\n"
    "       pebble prefs set KEY VALUE --int|--float|--text\n"
    "       pebble prefs delete KEY\n";

// Also the code for a store that cannot be opened or written, not just for an absent key.
constexpr int kNotFound = 1;
constexpr int kUsageError = 2;

const char* KindName(platform::PrefKind kind) {
    switch (kind) {
        case platform::PrefKind::Int:
            return "int";
        case platform::PrefKind::Float:
            return "float";
        case platform::PrefKind::Text:
            return "text";
    }
    // Reached only by a value outside the three kinds; with no default case the compiler can warn
    // when a kind is added.
    return "?";
}

int Usage(std::ostream& err) {
    err << kUsage;
    return kUsageError;
}

// Reading commands must not create a settings file where there is none: an absent file is an empty store.
std::unique_ptr<platform::Prefs> OpenStore(const std::filesystem::path& dataDir, bool create,
                                           std::ostream& err, int* exitCode) {
    std::filesystem::path file = dataDir / "prefs.sqlite";
    std::error_code ec;
    // The error_code form does not throw; a file whose state cannot be read counts as absent here.
    if (!create && !std::filesystem::exists(file, ec)) {
        return platform::Prefs::OpenInMemory();
    }
    std::string error;
    if (create && !platform::EnsureDir(dataDir, &error)) {
        err << error << '\n';
        *exitCode = kNotFound;
        return nullptr;
    }
    auto prefs = platform::Prefs::Open(file, &error);
    if (!prefs) {
        err << error << '\n';
        *exitCode = kNotFound;
    }
    return prefs;
}

// Scans the whole list and returns a copy of the entry, or nullopt. An entry carries its value in
// printable form whatever its kind, so a caller need not pick a typed getter.
std::optional<platform::PrefEntry> Find(const platform::Prefs& prefs, const std::string& key) {
    for (auto& entry : prefs.List()) {
        if (entry.key == key) {
            return entry;
        }
    }
    return std::nullopt;
}

// Parses the value before opening the store, so an invalid value or kind creates no directory or
// file. At most one of the two optionals gets filled; both empty means text.
int Set(const std::string& key, const std::string& value, const std::string& kind,
        const std::filesystem::path& dataDir, std::ostream& err) {
    const char* begin = value.data();
    const char* end = value.data() + value.size();
    std::optional<int32_t> intValue;
    std::optional<float> floatValue;
    if (kind == "--int") {
        int32_t v = 0;
        auto [ptr, ec] = std::from_chars(begin, end, v);
        // Tested first because an out-of-range number also sets ec and would otherwise be reported
        // as not an integer, as 3000000000 would.
        if (ec == std::errc::result_out_of_range) {
            err << "Value " << value << " is outside the 32-bit integer range\n";
            return kUsageError;
        }
        // from_chars stops at the first character it cannot use: "12ab" yields 12 with ptr at "a",
        // so only ptr == end proves that the whole word was a number.
        if (ec != std::errc() || ptr != end || value.empty()) {
            err << "Value " << value << " is not an integer\n";
            return kUsageError;
        }
        intValue = v;
    } else if (kind == "--float") {
        float v = 0.0f;
        auto [ptr, ec] = std::from_chars(begin, end, v);
        if (ec == std::errc::result_out_of_range) {
            err << "Value " << value << " is outside the 32-bit float range\n";
            return kUsageError;
        }
        // from_chars accepts "inf" and "nan" for a float, hence the extra finiteness test.
        if (ec != std::errc() || ptr != end || value.empty() || !std::isfinite(v)) {
            err << "Value " << value << " is not a finite number\n";
            return kUsageError;
        }
        floatValue = v;
    } else if (kind != "--text") {
        return Usage(err);
    }
    int exitCode = 0;
    auto prefs = OpenStore(dataDir, true, err, &exitCode);
    if (!prefs) {
        return exitCode;
    }
    bool stored;
    // The store logs a failed write and keeps the old value; read back so that failure is not reported as
    // done.
    if (intValue) {
        prefs->SetInt(key, *intValue);
        // The fallback must differ from the value, or a missing key would pass for a stored one.
        // Flipping all bits guarantees that: for 5 the fallback is -6.
        stored = prefs->GetInt(key, ~*intValue) == *intValue;
    } else if (floatValue) {
        prefs->SetFloat(key, *floatValue);
        // NAN compares unequal to everything, so a missing key cannot look stored.
        stored = prefs->GetFloat(key, NAN) == *floatValue;
    } else {
        prefs->SetString(key, value);
        // The fallback is one character longer than the value and so can never equal it.
        stored = prefs->GetString(key, value + "?") == value;
    }
    if (!stored) {
        err << "Could not save " << key << " to " << (dataDir / "prefs.sqlite").string() << ": "
            << prefs->writeError() << '\n';
        return kNotFound;
    }
    prefs->Save();
    return 0;
}

}  // namespace

int RunPrefsCommand(const std::vector<std::string>& args, const std::filesystem::path& dataDir,
                    std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        out << kUsage;
        return 0;
    }
    if (args.empty()) {
        return Usage(err);
    }
    const std::string& verb = args[0];
    if (verb == "set") {
        // Four words counting the verb: set, key, value and kind.
        return args.size() == 4 ? Set(args[1], args[2], args[3], dataDir, err) : Usage(err);
    }
    // Each verb counts only with its exact number of words, so an unknown verb and a wrong count
    // both end in the usage error below.
    bool list = verb == "list" && args.size() == 1;
    bool get = verb == "get" && args.size() == 2;
    bool remove = verb == "delete" && args.size() == 2;
    if (!list && !get && !remove) {
        return Usage(err);
    }
    int exitCode = 0;
    auto prefs = OpenStore(dataDir, false, err, &exitCode);
    if (!prefs) {
        return exitCode;
    }
    if (list) {
        for (const auto& entry : prefs->List()) {
            out << entry.key << ' ' << KindName(entry.kind) << ' ' << entry.value << '\n';
        }
        return 0;
    }
    const std::string& key = args[1];
    if (!prefs->HasKey(key)) {
        err << "No setting named " << key << '\n';
        return kNotFound;
    }
    if (get) {
        // Relies on the HasKey check above: the dereference is valid only while Find can list that
        // key.
        out << Find(*prefs, key)->value << '\n';
        return 0;
    }
    prefs->DeleteKey(key);
    // Still finding the key means the deletion did not take, so it is reported instead of saved.
    if (prefs->HasKey(key)) {
        err << "Could not delete " << key << " from " << (dataDir / "prefs.sqlite").string() << '\n';
        return kNotFound;
    }
    prefs->Save();
    return 0;
}
