#pragma once
// The server functions' answer records and the small helpers every caller shares: the board of a
// tournament kind and the reading of an answer into a record.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "platform/BackendClient.h"
#include "platform/JsonReader.h"

// The common answer: `type` names what the server did, `data` is a message or a number as text.
struct ResponseData {
    std::string type;
    bool success = false;
    std::string data;
    void Read(platform::JsonReader& r) {
        r.Field("type", type);
        r.Field("success", success);
        r.Field("data", data);
    }
};

// Balance answers.
struct ResponseGetPlumo {
    std::string type;
    bool success = false;
    float data = 0;
    void Read(platform::JsonReader& r) {
        r.Field("type", type);
        r.Field("success", success);
        r.Field("data", data);
    }
};

// The answer of "withdrawPlumo": the common answer under its own name.
struct ResponseDataWithdraw : ResponseData {};

// An item granted by a server function; the client reads none of it.
struct MyArray {
    std::string PlayerId;
    bool Result = false;
    std::string ItemId, ItemInstanceId, ItemClass, PurchaseDate, Annotation, CatalogVersion, DisplayName;
    int32_t UnitPrice = 0;
    void Read(platform::JsonReader& r) {
        r.Field("PlayerId", PlayerId);
        r.Field("Result", Result);
        r.Field("ItemId", ItemId);
        r.Field("ItemInstanceId", ItemInstanceId);
        r.Field("ItemClass", ItemClass);
        r.Field("PurchaseDate", PurchaseDate);
        r.Field("Annotation", Annotation);
        r.Field("CatalogVersion", CatalogVersion);
        r.Field("DisplayName", DisplayName);
        r.Field("UnitPrice", UnitPrice);
    }
};

// The answer of "RedeemReferral", read for `errorDetails`.
struct Response {
    std::vector<::MyArray> MyArray;
    std::string errorDetails;
    void Read(platform::JsonReader& r) {
        r.List("MyArray", MyArray);
        r.Field("errorDetails", errorDetails);
    }
};

struct RootObjectData {
    std::string email;
    std::string gamertag;
    void Read(platform::JsonReader& r) {
        r.Field("email", email);
        r.Field("gamertag", gamertag);
    }
};

// The answer of "getUserData".
struct RootObject {
    std::string type;
    bool success = false;
    std::optional<RootObjectData> data;  // nullopt when the answer has no "data" object
    void Read(platform::JsonReader& r) {
        r.Field("type", type);
        r.Field("success", success);
        RootObjectData d;
        if (r.Object("data", d)) {
            data = d;
        }
    }
};

namespace ServerScripts {

// The function result read as R. nullopt (with a warning) when the answer carries no result or is
// not a JSON object.
template <class R>
std::optional<R> Read(const platform::FunctionResult& result, const std::string& function) {
    if (!result.hasResult) {
        engine::Log::Warning("\"" + function +
                             "\" answered without a function result; the answer is ignored");
        return std::nullopt;
    }
    std::string error;
    std::optional<R> record = platform::ReadRecord<R>(result.resultJson, function, &error);
    if (!record) {
        engine::Log::Warning("\"" + function + "\": " + error + "; the answer is ignored");
    }
    return record;
}

// Sends a server function for `owner`; `done` and `failed` run on the main thread while it lives.
// With no backend client (the game offline) the call is logged and dropped.
void Call(engine::Component* owner, const std::string& function, const nlohmann::ordered_json& args,
          bool recordEvent, platform::BackendClient::Callback<platform::FunctionResult> done,
          platform::BackendClient::ErrorCallback failed);

// Unix seconds of the device clock.
int64_t NowUnixSeconds();

}  // namespace ServerScripts
