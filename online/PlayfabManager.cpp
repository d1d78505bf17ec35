#include "online/PlayfabManager.h"

#include "engine/Log.h"
#include "platform/BackendClient.h"
#include "platform/DeviceId.h"

void PlayfabManager::OnFirstFrame() {
    platform::BackendClient* client = platform::BackendClient::Current();
    if (!client) {
        engine::Log::Warning("PlayfabManager: no backend");
        return;
    }
    client->LoginWithCustomId(
        platform::DeviceUniqueIdentifier(), true, {}, this,
        [](const platform::LoginResult&) { engine::Log::Info("Successfull login"); },
        [](const platform::BackendError& e) { engine::Log::Warning(e.Report()); });
}
