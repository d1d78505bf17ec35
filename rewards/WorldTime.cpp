/*
 * Splits a world-time request in two so that a routine can wait in between: Start sends it and
 * returns its completion, and Result reads the finished answer. Every failure ends as a log entry
 * and nullopt, so the caller needs only one test.
 */
#include "rewards/WorldTime.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/JsonReader.h"

namespace worldtime {
namespace {

struct WorldTimeApiResponse {
    std::string datetime;
    void Read(platform::JsonReader& r) { r.Field("datetime", datetime); }
};

}  // namespace

Fetch Start(const engine::World& world, const std::string& address) {
    platform::HttpClient* http = world.services().Find<platform::HttpClient>();
    if (!http) {
        // Without an HTTP client the completion stays empty; the caller skips its wait and Result
        // reports the failure.
        return {};
    }
    platform::HttpRequest request;
    request.url = address;
    // The callback does nothing because Result takes the answer from the completion.
    return {http->Send(std::move(request), [](const platform::HttpResult&) {})};
}

std::optional<platform::DateTime> Result(const Fetch& fetch) {
    // Call this only after the completion has finished, as the result is read directly from it.
    if (!fetch.completion || !fetch.completion->result.ok()) {
        engine::Log::Error("Failed to synchronize time with the server");
        return std::nullopt;
    }
    std::string error;
    std::optional<WorldTimeApiResponse> answer = platform::ReadRecord<WorldTimeApiResponse>(
        fetch.completion->result.body, "WorldTimeApiResponse", &error);
    if (!answer) {
        engine::Log::Warning("world time: " + error);
        return std::nullopt;
    }
    std::optional<platform::DateTime> t = platform::ParseIsoToLocal(answer->datetime);
    if (!t) {
        engine::Log::Warning("world time: the answer has no readable datetime");
    }
    return t;
}

}  // namespace worldtime
