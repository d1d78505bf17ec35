/*
 * Opening a rewarding link marks the visit, and the next focus change, whether focus is lost or
 * regained, asks the server for the credit. The in-flight flag holds off further requests until
 * the answer arrives. The mark stays set, so a refused credit is requested again on a later focus
 * change.
 */
#include "rewards/OpenUrl.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Device.h"
#include "platform/DeviceEvents.h"
#include "platform/Prefs.h"
#include "rewards/BalanceCredit.h"

void OpenUrl::OnCreate() {
    checkImage.With([&](engine::SceneObject& c) { c.SetActive(granted()); });
    world().services().Get<platform::DeviceEvents>().focusChanged.Add(this, &OpenUrl::OnApplicationFocus);
}

bool OpenUrl::granted() const {
    return world().services().Get<platform::Prefs>().GetInt(url, 0) == 1;
}

void OpenUrl::VisitUrl() {
    if (isRewarding) {
        // Set before the browser opens, so that the focus change it causes finds the mark.
        isVisiting = true;
    }
    platform::OpenUrl(url);
}

void OpenUrl::OnApplicationFocus(bool) {
    if (!isVisiting || requestInFlight_) {
        return;
    }
    if (granted()) {
        checkImage.With([](engine::SceneObject& c) { c.SetActive(true); });
        engine::Log::Info("Share Reward: Already Granted");
        lastOutcome_ = "already granted";
        return;
    }
    requestInFlight_ = true;
    // The answer may come after this component is gone, so the callback holds a Ref and checks it.
    engine::Ref<OpenUrl> self(this);
    CreditBalance(this, "BTC", 10, "Follow", [self](bool credited, const std::string& data) {
        if (!self) {
            return;
        }
        self->requestInFlight_ = false;
        if (!credited) {
            engine::Log::Warning("Share Reward: not granted: " + data);
            self->lastOutcome_ = "refused: " + data;
            return;
        }
        self->world().services().Get<platform::Prefs>().SetInt(self->url, 1);
        self->checkImage.With([](engine::SceneObject& c) { c.SetActive(true); });
        engine::Log::Info("Share Reward: Granted");
        self->lastOutcome_ = "granted";
    });
}
