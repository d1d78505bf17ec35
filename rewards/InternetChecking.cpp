/*
 * A routine started on the first frame loops through wait, request and result, and each pass
 * writes both the connection flag and the panel. The flag stays false until the first probe has
 * ended, unless set from outside.
 */
#include "rewards/InternetChecking.h"

#include "engine/World.h"
#include "platform/HttpClient.h"
#include "rewards/RewardsSettings.h"

InternetChecking::InternetChecking() {
    probeAddress = world().services().Get<RewardsSettings>().probeAddress;
}

void InternetChecking::OnFirstFrame() {
    StartRoutine(Probe());
}

engine::Routine InternetChecking::Probe() {
    while (true) {
        co_await engine::WaitSeconds(checkInterval);
        // Without an HTTP service the pass counts as not connected.
        platform::HttpClient* http = world().services().Find<platform::HttpClient>();
        bool connected = false;
        if (http) {
            platform::HttpRequest request;
            request.url = probeAddress;
            std::shared_ptr<platform::HttpCompletion> done =
                http->Send(std::move(request), [](const platform::HttpResult&) {});
            // The result is read only after this wait, so the callback has nothing to do.
            co_await engine::WaitFor(done);
            connected = done->result.outcome == platform::HttpOutcome::Success;
        }
        IsConnected_ = connected;
        InternetConnectionPanel.With([&](engine::SceneObject& p) { p.SetActive(!connected); });
    }
}
