/*
 * Looks up members of a JSON object and copies them into typed variables, leaving the variable
 * untouched when the member is missing, null or unsuitable. The Field overloads go through Member
 * or NumberMember, which do the lookup and the type check and return a null pointer when there is
 * nothing to read. Whole numbers then pass WholeNumber's range check, and the float overload
 * builds on the double one. ParseJson and ParseDecimalInt32 stand apart and report bad text
 * through an empty optional.
 */
#include "platform/JsonReader.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/Log.h"

namespace platform {

namespace {

// Raw returns a reference, so its "missing" answer needs an object that lives on; this one lasts
// for the whole program.
const nlohmann::json& Null() {
    static const nlohmann::json null;
    return null;
}

const char* KindName(nlohmann::json::value_t kind) {
    switch (kind) {
        case nlohmann::json::value_t::object:
            return "an object";
        case nlohmann::json::value_t::array:
            return "a list";
        case nlohmann::json::value_t::string:
            return "a text";
        case nlohmann::json::value_t::boolean:
            return "a boolean";
        default:
            return "a number";
    }
}

}  // namespace

JsonReader::JsonReader(const nlohmann::json& value, std::string context)
    : value_(value), context_(std::move(context)) {}

bool JsonReader::Has(const char* name) const {
    return value_.is_object() && value_.contains(name);
}

// A missing member and one that is explicitly null look the same here; Has tells them apart.
const nlohmann::json& JsonReader::Raw(const char* name) const {
    if (!value_.is_object()) {
        return Null();
    }
    auto it = value_.find(name);
    return it == value_.end() ? Null() : *it;
}

void JsonReader::Warn(const char* name, const std::string& what) const {
    engine::Log::Warning(context_ + "." + name + ": " + what + "; the default is kept");
}

const nlohmann::json* JsonReader::Member(const char* name, nlohmann::json::value_t kind) {
    if (!value_.is_object()) {
        return nullptr;
    }
    auto it = value_.find(name);
    // An explicit null counts as missing and gives no warning.
    if (it == value_.end() || it->is_null()) {
        return nullptr;
    }
    // An exact comparison of types, which suits kinds with a single JSON type. Numbers have three
    // (signed, unsigned, float) and go through NumberMember instead.
    if (it->type() != kind) {
        Warn(name, std::string("expected ") + KindName(kind));
        return nullptr;
    }
    return &*it;
}

const nlohmann::json* JsonReader::NumberMember(const char* name) {
    if (!value_.is_object()) {
        return nullptr;
    }
    auto it = value_.find(name);
    if (it == value_.end() || it->is_null()) {
        return nullptr;
    }
    if (!it->is_number()) {
        Warn(name, "expected a number");
        return nullptr;
    }
    return &*it;
}

bool JsonReader::Field(const char* name, std::string& out) {
    const nlohmann::json* m = Member(name, nlohmann::json::value_t::string);
    if (!m) {
        return false;
    }
    out = m->get<std::string>();
    return true;
}

bool JsonReader::Field(const char* name, std::optional<std::string>& out) {
    // Read into a local first, so `out` keeps its old value, or stays empty, when the member
    // cannot be read.
    std::string text;
    if (!Field(name, text)) {
        return false;
    }
    out = std::move(text);
    return true;
}

bool JsonReader::Field(const char* name, bool& out) {
    const nlohmann::json* m = Member(name, nlohmann::json::value_t::boolean);
    if (!m) {
        return false;
    }
    out = m->get<bool>();
    return true;
}

namespace {

// Whole-number fields: an integer in range, or a float with no fraction in range.
template <class T>
std::optional<T> WholeNumber(const nlohmann::json& v) {
    // Asked first because is_number_integer is also true for unsigned values. For a 32-bit field,
    // 3000000000 arrives here and is refused as above 2147483647.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            return std::nullopt;
        }
        return static_cast<T>(u);
    }
    if (v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) {
            return std::nullopt;
        }
        return static_cast<T>(i);
    }
    const double d = v.get<double>();
    // 7.0 is accepted as 7 and 7.5 is refused. The upper bound is written as -min and excluded
    // because it is a power of two that a double holds exactly; the largest 64-bit integer is not
    // and would round up to 2^63. The range must be checked before the cast, which is undefined
    // for values outside it.
    if (!std::isfinite(d) || d != std::trunc(d) || d < static_cast<double>(std::numeric_limits<T>::min()) ||
        d >= -static_cast<double>(std::numeric_limits<T>::min())) {
        return std::nullopt;
    }
    return static_cast<T>(d);
}

}  // namespace

bool JsonReader::Field(const char* name, int32_t& out) {
    const nlohmann::json* m = NumberMember(name);
    if (!m) {
        return false;
    }
    std::optional<int32_t> v = WholeNumber<int32_t>(*m);
    if (!v) {
        Warn(name, "the number " + m->dump() + " does not fit a 32-bit integer");
        return false;
    }
    out = *v;
    return true;
}

bool JsonReader::Field(const char* name, int64_t& out) {
    const nlohmann::json* m = NumberMember(name);
    if (!m) {
        return false;
    }
    std::optional<int64_t> v = WholeNumber<int64_t>(*m);
    if (!v) {
        Warn(name, "the number " + m->dump() + " does not fit a 64-bit integer");
        return false;
    }
    out = *v;
    return true;
}

bool JsonReader::Field(const char* name, double& out) {
    const nlohmann::json* m = NumberMember(name);
    if (!m) {
        return false;
    }
    const double d = m->get<double>();
    if (!std::isfinite(d)) {
        Warn(name, "the number is not finite");
        return false;
    }
    out = d;
    return true;
}

bool JsonReader::Field(const char* name, float& out) {
    double d = 0;
    // The double overload has already warned about a wrong type or a value that is not finite.
    if (!Field(name, d)) {
        return false;
    }
    // Checked before narrowing: 1e39 is a fine double but lies above the largest float, about
    // 3.4e38. Lost precision is accepted.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
        Warn(name, "the number " + Raw(name).dump() + " does not fit a 32-bit float");
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

std::optional<nlohmann::json> ParseJson(std::string_view text, std::string* error) {
    // With exceptions turned off, bad text comes back as a discarded value, which has to be tested
    // for before use.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        *error = "the text is not JSON";
        return std::nullopt;
    }
    return value;
}

std::optional<int32_t> ParseDecimalInt32(std::string_view text) {
    int32_t v = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, v);
    // The whole text must be used up: "42" gives 42, while "42a", " 42", "+42" and the too large
    // "2147483648" give nullopt.
    if (ec != std::errc() || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return v;
}

}  // namespace platform
