#pragma once
// Server functions callable by the game: each runs inside one store transaction for one player.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/core/result.h"
#include "backend/store/database.h"

namespace pebble {

struct Services;

struct FunctionContext {
    Tx& tx;
    const Services& services;
    const std::string& player_id;
    const nlohmann::json& args;  // always an object (null args arrive as {})
    int64_t now_ms;
    const std::string& request_id;
    const nlohmann::json& prepared;  // what the function's prepare step found, or null
    std::vector<std::string> logs;
    // Calls to outside services run after the transaction has committed; each may replace the answer.
    std::vector<std::function<void(nlohmann::json& answer)>> after_commit;
};

// A function answers with its record. An answer with "success": false is a refusal: whatever the
// function wrote is rolled back. An Error (bad arguments, a failure) becomes an error report.
using FunctionBody = std::function<Result<nlohmann::json>(FunctionContext&)>;

// Runs before the transaction, for calls to outside services that must not hold the store's locks.
// A refusal record it returns becomes the answer and the body does not run.
using FunctionPrepare = std::function<Result<nlohmann::json>(const Services&, const std::string& player_id,
                                                             const nlohmann::json& args)>;

struct FunctionDef {
    FunctionBody body;
    FunctionPrepare prepare;
};

class FunctionRegistry {
  public:
    void Add(const std::string& name, FunctionBody body, FunctionPrepare prepare = {});
    const FunctionDef* Find(const std::string& name) const;

  private:
    std::map<std::string, FunctionDef> functions_;
};

inline bool IsRefusal(const nlohmann::json& answer) {
    return answer.is_object() && answer.contains("success") && answer["success"].is_boolean() &&
           !answer["success"].get<bool>();
}

nlohmann::json Answer(const std::string& type, bool success, nlohmann::json data);

// A JSON integer as a 64-bit signed number; nothing for one outside that range (the parser keeps
// 2^63 .. 2^64-1 as unsigned, which a plain conversion would wrap to a negative number).
std::optional<int64_t> JsonInt64(const nlohmann::json& value);

// Argument readers: a missing member or one of the wrong JSON type is a bad-arguments error.
Result<int64_t> IntArg(const nlohmann::json& args, const char* name);
Result<std::string> TextArg(const nlohmann::json& args, const char* name);
Result<bool> BoolArg(const nlohmann::json& args, const char* name);
// A decimal number (JSON number or text) as PMO hundredths.
Result<int64_t> CentsArg(const nlohmann::json& args, const char* name);

void RegisterPointFunctions(FunctionRegistry& registry);
void RegisterEconomyFunctions(FunctionRegistry& registry);

}  // namespace pebble
