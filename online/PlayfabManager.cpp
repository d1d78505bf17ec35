/*
 * Signs the device in to the backend on the first frame, under the platform's device identifier,
 * and only logs how it went; without a backend service it warns and stops.
 */
#include "online/PlayfabManager.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/BackendClient.h"
#include "platform/DeviceId.h"

void PlayfabManager::OnFirstFrame() {
    platform::BackendClient* client = world().services().Find<platform::BackendClient>();
    if (!client) {
        engine::Log::Warning("PlayfabManager: no backend");
        return;
    }
    client->LoginWithCustomId(
        platform::DeviceUniqueIdentifier(), true, {}, this,
        [](const platform::LoginResult&) { engine::Log::Info("Successfull login"); },
        [](const platform::BackendError& e) { engine::Log::Warning(e.Report()); });
}
