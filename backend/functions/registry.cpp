/*
 * Holds the table of callable functions and the readers that turn loose JSON arguments into typed
 * values. A reader either yields a value or a BadArguments error naming the argument, which a body
 * passes on with PEBBLE_TRY. IntArg and CentsArg both take whole numbers through JsonInt64, and
 * both accept floats under stricter tests, since a client may send a whole or decimal amount in
 * that form.
 */
#include "backend/functions/registry.h"

#include <cmath>
#include <limits>

#include "backend/core/money.h"

namespace pebble {

void FunctionRegistry::Add(const std::string& name, FunctionBody body, FunctionPrepare prepare) {
    // emplace would silently keep the first definition, so a repeated name is stopped here.
    BACKEND_ASSERT(!functions_.count(name), "function registered twice");
    functions_.emplace(name, FunctionDef{std::move(body), std::move(prepare)});
}

// The pointer stays valid as long as the registry: map nodes do not move and entries are never
// removed.
const FunctionDef* FunctionRegistry::Find(const std::string& name) const {
    auto it = functions_.find(name);
    return it == functions_.end() ? nullptr : &it->second;
}

nlohmann::json Answer(const std::string& type, bool success, nlohmann::json data) {
    return nlohmann::json{{"type", type}, {"success", success}, {"data", std::move(data)}};
}

namespace {
Error Bad(const char* name, const char* what) {
    return Fail(ErrorCode::BadArguments, std::string("argument '") + name + "' " + what);
}
}  // namespace

std::optional<int64_t> JsonInt64(const nlohmann::json& value) {
    // Must come before the integer test, which the JSON library also answers with true for
    // unsigned numbers.
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (value.is_number_integer())
        return value.get<int64_t>();
    return std::nullopt;
}

Result<int64_t> IntArg(const nlohmann::json& args, const char* name) {
    auto it = args.find(name);
    if (it == args.end())
        return Bad(name, "is missing");
    if (it->is_number_integer()) {
        if (auto v = JsonInt64(*it))
            return *v;
        return Bad(name, "is out of range");
    }
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // Takes 5.0 as 5 and refuses 5.5. The bound lies just under 2^53 (about 9.007e15), below
        // which a double holds each whole number exactly.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
            return static_cast<int64_t>(d);
    }
    return Bad(name, "must be an integer");
}

// An empty string is a valid result; callers that need content must check for it.
Result<std::string> TextArg(const nlohmann::json& args, const char* name) {
    auto it = args.find(name);
    if (it == args.end())
        return Bad(name, "is missing");
    if (!it->is_string())
        return Bad(name, "must be text");
    return it->get<std::string>();
}

Result<bool> BoolArg(const nlohmann::json& args, const char* name) {
    auto it = args.find(name);
    if (it == args.end())
        return Bad(name, "is missing");
    if (!it->is_boolean())
        return Bad(name, "must be true or false");
    return it->get<bool>();
}

Result<int64_t> CentsArg(const nlohmann::json& args, const char* name) {
    auto it = args.find(name);
    if (it == args.end())
        return Bad(name, "is missing");
    if (it->is_string()) {
        auto c = ParseCents(it->get<std::string>());
        if (!c)
            return Bad(name, "must be a decimal number with at most two decimals");
        return *c;
    }
    if (it->is_number_integer()) {
        // A number beyond 64 bits becomes -1 and so fails the same range test as a negative one.
        // The upper bound keeps the product at 10^14 or less, far from overflow.
        const int64_t v = JsonInt64(*it).value_or(-1);
        if (v < 0 || v > 1'000'000'000'000)
            return Bad(name, "is out of range");
        return v * 100;
    }
    if (it->is_number_float()) {
        // The client sends a 32-bit float widened to a double (1.1 arrives as 1.100000023841858):
        // a value within float precision of whole hundredths is those hundredths.
        const double d = it->get<double>();
        if (!std::isfinite(d) || d < 0 || d > 1e12)
            return Bad(name, "is out of range");
        // dump writes the shortest text that reads back as the same double, so a true 1.1 gives
        // "1.1" and 110 without rounding.
        if (auto c = ParseCents(it->dump()))
            return *c;
        const double hundredths = std::round(d * 100);
        // 1.100000023841858 rounds to 110 hundredths and is off by 2.4e-8, within the 1.3e-7
        // allowed; 1.105 is off by 0.005 and is refused. The allowance grows with the value: from
        // about 41,667 it exceeds half a hundredth, so larger floats are rounded instead of
        // refused.
        if (std::fabs(d - hundredths / 100) <= d * 1.2e-7)  // FLT_EPSILON, relative
            return static_cast<int64_t>(hundredths);
        return Bad(name, "must have at most two decimals");
    }
    return Bad(name, "must be a number");
}

}  // namespace pebble
