/*
 * Lets a caller that holds only a component reach the backend: the client is found through the
 * owner's world, the name and arguments are packed into one request, and both callbacks are handed
 * over to it.
 */
#include "online/ServerScripts.h"

#include <chrono>

#include "engine/Log.h"
#include "engine/World.h"

namespace ServerScripts {

void Call(engine::Component* owner, const std::string& function, const nlohmann::ordered_json& args,
          bool recordEvent, platform::BackendClient::Callback<platform::FunctionResult> done,
          platform::BackendClient::ErrorCallback failed) {
    platform::BackendClient* client = owner->world().services().Find<platform::BackendClient>();
    // Neither `done` nor `failed` runs on this path, so a caller gets no answer to wait for.
    if (!client) {
        engine::Log::Warning("\"" + function + "\" not sent: no backend");
        return;
    }
    platform::FunctionRequest request;
    request.functionName = function;
    request.SetArgs(args);
    request.recordEvent = recordEvent;
    client->ExecuteFunction(request, engine::Ref<engine::Component>(owner), std::move(done),
                            std::move(failed));
}

int64_t NowUnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace ServerScripts
