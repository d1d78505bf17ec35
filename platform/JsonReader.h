#pragma once
// Reads JSON texts into plain records. A member that is missing keeps the record's default; a
// member of the wrong type, or a number that does not fit the field (out of range, not finite),
// keeps the default too and logs a warning; a text that is not JSON is a failure the caller sees.
// Nothing here throws.
//
//   struct Answer { std::string type; bool success = false; void Read(JsonReader& r) {
//       r.Field("type", type); r.Field("success", success); } };
//   std::optional<Answer> a = ReadRecord<Answer>(text, "getPoints", &error);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

class JsonReader {
  public:
    // `value` must outlive the reader; `context` names the record in warnings.
    JsonReader(const nlohmann::json& value, std::string context);

    bool IsObject() const { return value_.is_object(); }
    bool Has(const char* name) const;

    // Each returns true when the member was present and of the right type (then `out` is set).
    bool Field(const char* name, std::string& out);
    bool Field(const char* name, std::optional<std::string>& out);  // null stays nullopt
    bool Field(const char* name, bool& out);
    bool Field(const char* name, int32_t& out);
    bool Field(const char* name, int64_t& out);
    bool Field(const char* name, float& out);
    bool Field(const char* name, double& out);
    // A nested record or a list of them.
    template <class T>
    bool Object(const char* name, T& out) {
        const nlohmann::json* m = Member(name, nlohmann::json::value_t::object);
        if (!m) {
            return false;
        }
        JsonReader inner(*m, context_ + "." + name);
        out.Read(inner);
        return true;
    }
    template <class T>
    bool List(const char* name, std::vector<T>& out) {
        const nlohmann::json* m = Member(name, nlohmann::json::value_t::array);
        if (!m) {
            return false;
        }
        out.clear();
        for (const nlohmann::json& item : *m) {
            T record{};
            if (item.is_object()) {
                JsonReader inner(item, context_ + "." + name + "[]");
                record.Read(inner);
            } else {
                Warn(name, "a list item is not an object");
            }
            out.push_back(std::move(record));
        }
        return true;
    }
    // The member as raw JSON (null when missing).
    const nlohmann::json& Raw(const char* name) const;

  private:
    const nlohmann::json* Member(const char* name, nlohmann::json::value_t kind);
    const nlohmann::json* NumberMember(const char* name);
    void Warn(const char* name, const std::string& what) const;

    const nlohmann::json& value_;
    std::string context_;
};

// Parses `text`; nullopt with *error set when it is not JSON.
std::optional<nlohmann::json> ParseJson(std::string_view text, std::string* error);

// Reads `text` into a T (T has `void Read(JsonReader&)`). nullopt with *error when the text is not
// JSON or not a JSON object.
template <class T>
std::optional<T> ReadRecord(std::string_view text, const std::string& context, std::string* error) {
    std::optional<nlohmann::json> value = ParseJson(text, error);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_object()) {
        *error = context + ": the answer is not a JSON object";
        return std::nullopt;
    }
    T record{};
    JsonReader reader(*value, context);
    record.Read(reader);
    return record;
}

// A decimal integer text ("42", "-7") that fits 32 bits; nullopt otherwise.
std::optional<int32_t> ParseDecimalInt32(std::string_view text);

}  // namespace platform
